// Captions that need more width than the designer's twips: placed controls
// widen along one stretch of the window's x-axis (columns, gaps and margins
// kept, nothing moved twice), layout code sees the design width, controls in
// Qt layouts and grid columns widen, and what cannot be widened is reported
// by the tests' check and by window scripts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QTableView>
#include <QSignalSpy>
#include <QTimer>

#include "platform/testkit/TestKit.h"
#include "platform/ui/CaptionFit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Twips.h"

using namespace ui;

namespace {

const QString kLong = QStringLiteral("The customer's order number");

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
}

int right(const QWidget* w) { return w->mapTo(w->window(), QPoint(w->width(), 0)).x(); }
int left(const QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); }

// A fixed dialog as a designer lays it out: a column of labels, a column of
// text boxes, a frame under them as wide as the boxes, a column of buttons
// at the right edge. In pixels: labels 8..68, boxes 76..236, buttons 248..328
// of 336.
class frmPlaced : public Form {
public:
    explicit frmPlaced(const QString& caption) : Form(QStringLiteral("frmPlaced")) {
        SetCaption(QStringLiteral("Placed"));
        for (int i = 0; i < 2; ++i) {
            Label1[i] = new Label(this, QStringLiteral("Label1"), i);
            PlaceTwips(Label1[i], 120, 120 + i * 360, 900, 255);
            Text1[i] = new TextBox(this, QStringLiteral("Text1"), i);
            PlaceTwips(Text1[i], 1140, 120 + i * 360, 2400, 285);
        }
        Label1[0]->SetCaption(QStringLiteral("Name"));
        Label1[1]->SetCaption(caption);
        Frame1 = new Frame(this, QStringLiteral("Frame1"));
        PlaceTwips(Frame1, 120, 900, 3420, 735);
        Frame1->SetCaption(QStringLiteral("Options"));
        Check1 = new CheckBox(Frame1, QStringLiteral("Check1"));
        PlaceTwips(Check1, 120, 300, 1500, 255);
        Check1->SetCaption(QStringLiteral("Keep"));
        Option1 = new OptionButton(Frame1, QStringLiteral("Option1"));
        PlaceTwips(Option1, 1740, 300, 1500, 255);
        Option1->SetCaption(QStringLiteral("Other"));
        cmdOK = new CommandButton(this, QStringLiteral("cmdOK"));
        PlaceTwips(cmdOK, 3720, 120, 1200, 375);
        cmdOK->SetCaption(QStringLiteral("OK"));
        cmdCancel = new CommandButton(this, QStringLiteral("cmdCancel"));
        PlaceTwips(cmdCancel, 3720, 600, 1200, 375);
        cmdCancel->SetCaption(QStringLiteral("Cancel"));
        setFixedSize(TwipsToPixels(5040), TwipsToPixels(1800));
    }
    Label* Label1[2];
    TextBox* Text1[2];
    Frame* Frame1;
    CheckBox* Check1;
    OptionButton* Option1;
    CommandButton *cmdOK, *cmdCancel;
};

QList<QRect> geometries(const QWidget& f) {
    QList<QRect> out;
    for (const QWidget* w : f.findChildren<const QWidget*>()) out << QRect(w->mapTo(&f, QPoint(0, 0)), w->size());
    return out;
}

TEST(CaptionFit, PlacedControlsWidenAlongOneStretchOfTheWindow) {
    struct Case {
        QString caption;
        bool widens;
    };
    for (const Case& c : {Case{QStringLiteral("Order"), false}, Case{kLong, true}}) {
        SCOPED_TRACE(c.caption.toStdString());
        frmPlaced f(c.caption);
        f.show();
        settle();
        EXPECT_TRUE(CaptionMisfits(&f).isEmpty()) << CaptionMisfits(&f).join('\n').toStdString();
        const int extra = f.width() - 336;
        EXPECT_EQ(extra > 0, c.widens);
        EXPECT_EQ(f.Label1[1]->width(), 60 + extra);
        // Columns stay columns, gaps and margins keep their pixels.
        EXPECT_EQ(f.Label1[0]->width(), f.Label1[1]->width());
        EXPECT_EQ(f.Text1[0]->x(), f.Text1[1]->x());
        EXPECT_EQ(f.Text1[0]->x() - right(f.Label1[1]), 8);
        EXPECT_EQ(f.Text1[0]->width(), 160);
        EXPECT_EQ(right(f.Frame1), right(f.Text1[0]));
        EXPECT_EQ(left(f.Option1) - right(f.Check1), 8);
        EXPECT_EQ(f.cmdOK->x(), f.cmdCancel->x());
        EXPECT_EQ(f.cmdOK->x() - right(f.Text1[0]), 12);
        EXPECT_EQ(f.width() - right(f.cmdOK), 8);
        // Still a fixed window; the code reads the design it placed.
        EXPECT_EQ(f.minimumWidth(), f.maximumWidth());
        EXPECT_EQ(f.ScaleWidth(), 5040);
        EXPECT_EQ(f.Label1[1]->Width(), 900);
        EXPECT_EQ(f.Text1[0]->Left(), 1140);
        EXPECT_EQ(f.Frame1->Width(), 3420);
        if (c.widens) testkit::SaveScreenshot(&f, QStringLiteral("ui_captions_placed"));

        // Fitted again, nothing moves; a control the code moves keeps its
        // place in the stretch.
        const QList<QRect> before = geometries(f);
        QCoreApplication::postEvent(&f, new QEvent(QEvent::LayoutRequest));
        f.hide();
        f.show();
        settle();
        EXPECT_EQ(geometries(f), before);
        f.Text1[1]->SetLeft(1200);
        settle();
        EXPECT_EQ(f.Text1[1]->Left(), 1200);
        EXPECT_EQ(f.Text1[1]->x() - f.Text1[0]->x(), 4);
        EXPECT_EQ(f.Text1[1]->width(), 160);
    }
}

TEST(CaptionFit, ACaptionChangedLaterWidensAndANarrowerOneGivesTheDesignBack) {
    frmPlaced f(QStringLiteral("Order"));
    f.show();
    settle();
    const QList<QRect> design = geometries(f);
    f.Label1[1]->SetCaption(kLong);
    settle();
    EXPECT_TRUE(CaptionMisfits(&f).isEmpty());
    EXPECT_GT(f.width(), 336);
    EXPECT_EQ(f.Text1[0]->x(), right(f.Label1[1]) + 8);
    f.Frame1->SetCaption(QStringLiteral("Options for the order of the customer, the long version"));
    settle();
    EXPECT_TRUE(CaptionMisfits(&f).isEmpty());
    f.Frame1->SetCaption(QStringLiteral("Options"));
    f.Label1[1]->SetCaption(QStringLiteral("Order"));
    settle();
    EXPECT_EQ(f.width(), 336);
    EXPECT_EQ(geometries(f), design);
}

// A window whose code lays it out at every resize from its width, as most
// of the suite's windows do: a box to the right edge, a button at it.
class frmResized : public Form {
public:
    frmResized() : Form(QStringLiteral("frmResized")) {
        Label1 = new Label(this, QStringLiteral("Label1"));
        Label1->SetCaption(kLong);
        PlaceTwips(Label1, 120, 120, 900, 255);
        Text1 = new TextBox(this, QStringLiteral("Text1"));
        PlaceTwips(Text1, 1140, 120, 3000, 285);
        cmdGo = new CommandButton(this, QStringLiteral("cmdGo"));
        PlaceTwips(cmdGo, 3000, 600, 1200, 375);
        cmdGo->SetCaption(QStringLiteral("Go"));
        resize(TwipsToPixels(6000), TwipsToPixels(1500));
    }
    void Form_Resize() override {
        ++resizes;
        Text1->SetWidth(ScaleWidth() - 120 - Text1->Left());
        cmdGo->SetLeft(ScaleWidth() - 120 - cmdGo->Width());
    }
    Label* Label1;
    TextBox* Text1;
    CommandButton* cmdGo;
    int resizes = 0;
};

TEST(CaptionFit, LayoutCodeSeesTheDesignWidthAndNothingGrowsTwice) {
    frmResized f;
    f.ShowModeless();
    settle();
    EXPECT_TRUE(CaptionMisfits(&f).isEmpty());
    const int extra = f.Label1->width() - 60;
    ASSERT_GT(extra, 0);
    EXPECT_EQ(f.width(), 400 + extra);
    EXPECT_EQ(f.ScaleWidth(), 6000);
    EXPECT_EQ(f.width() - right(f.Text1), 8);
    EXPECT_EQ(f.width() - right(f.cmdGo), 8);
    testkit::SaveScreenshot(&f, QStringLiteral("ui_captions_resized"));
    for (int grow : {50, 0, 120}) {
        SCOPED_TRACE(grow);
        f.resize(400 + extra + grow, f.height());
        settle();
        EXPECT_EQ(f.width(), 400 + extra + grow);
        EXPECT_EQ(f.ScaleWidth(), PixelsToTwips(400 + grow));
        EXPECT_EQ(f.Label1->width(), 60 + extra);
        EXPECT_EQ(f.Text1->x(), 76 + extra);
        EXPECT_EQ(f.width() - right(f.Text1), 8);
        EXPECT_EQ(f.width() - right(f.cmdGo), 8);
    }
    // A saved placement given back leaves the window as it is.
    const int shown = f.width();
    f.SetWidth(f.Width());
    settle();
    EXPECT_EQ(f.width(), shown);
}

TEST(CaptionFit, ControlsInLayoutsAndGridColumnsWiden) {
    Form f(QStringLiteral("frmBooking"));
    auto* lay = new QGridLayout(&f);
    auto* minutes = new TextBox(&f, QStringLiteral("Text1"), 2);
    auto* book = new CommandButton(&f, QStringLiteral("Command1"), 2);
    book->SetCaption(QStringLiteral("Book now"));
    book->setFixedWidth(32);
    auto* grid = new SSDBGrid(&f, QStringLiteral("SSDBGrid1"));
    for (const char* caption : {"User", "Time (hh:mm)"}) {
        Column& c = grid->Columns().Add();
        c.SetName(QString::fromLatin1(caption));
        c.SetCaption(QString::fromLatin1(caption));
        c.SetWidth(600);
    }
    // A frame the layout sizes, its controls placed by hand.
    auto* frame = new Frame(&f, QStringLiteral("Frame1"));
    auto* label = new Label(frame, QStringLiteral("Label1"));
    label->SetCaption(kLong);
    PlaceTwips(label, 120, 300, 600, 255);
    auto* text = new TextBox(frame, QStringLiteral("Text2"));
    PlaceTwips(text, 840, 300, 1200, 285);
    frame->setMinimumHeight(50);
    lay->addWidget(minutes, 0, 0);
    lay->addWidget(book, 0, 1);
    lay->addWidget(frame, 1, 0, 1, 2);
    lay->addWidget(grid, 2, 0, 1, 2);
    QSignalSpy resizes(grid, &SSDBGrid::ColResize);
    f.resize(300, 200);
    f.show();
    settle();
    EXPECT_TRUE(CaptionMisfits(&f).isEmpty()) << CaptionMisfits(&f).join('\n').toStdString();
    EXPECT_GT(book->width(), 32);
    EXPECT_EQ(text->x() - right(label) + left(frame), 8);
    EXPECT_GE(frame->width(), text->x() + text->width());
    EXPECT_EQ(label->Width(), 600);
    EXPECT_GT(grid->Columns().Item(1).Width(), 600);
    EXPECT_EQ(resizes.count(), 0); // not the user's resize
    // A column the user makes narrower stays so, also when the window is laid out again.
    grid->View()->horizontalHeader()->resizeSection(1, 30);
    f.resize(f.width() + 20, f.height());
    settle();
    EXPECT_EQ(grid->View()->horizontalHeader()->sectionSize(1), 30);
    EXPECT_TRUE(CaptionMisfits(&f).isEmpty());
    // Columns made again after the window is shown, as a refill does, fit again.
    grid->Columns().RemoveAll();
    Column& c = grid->Columns().Add();
    c.SetName(QStringLiteral("Minutes"));
    c.SetCaption(QStringLiteral("Time (hh:mm)"));
    c.SetWidth(600);
    settle();
    EXPECT_TRUE(CaptionMisfits(&f).isEmpty()) << CaptionMisfits(&f).join('\n').toStdString();
    testkit::SaveScreenshot(&f, QStringLiteral("ui_captions_layout"));
}

// A widget of its own size that places its children itself: the layer
// cannot widen what it holds.
class Strip : public QWidget {
    Q_OBJECT
public:
    explicit Strip(QWidget* parent) : QWidget(parent) {}
};

class frmStrip : public Form {
public:
    frmStrip() : Form(QStringLiteral("frmStrip")) {
        auto* strip = new Strip(this);
        strip->setGeometry(8, 8, 50, 20);
        Label1 = new Label(strip, QStringLiteral("Label1"));
        Label1->SetCaption(kLong);
        Label1->setGeometry(0, 0, 50, 20);
        cmdOK = new CommandButton(this, QStringLiteral("cmdOK"));
        cmdOK->SetCaption(QStringLiteral("OK"));
        PlaceTwips(cmdOK, 120, 600, 1200, 375);
        resize(200, 80);
    }
    Label* Label1;
    CommandButton* cmdOK;
};

TEST(CaptionFit, WhatCannotBeWidenedFailsTheTestAndTheWindowScript) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        frmStrip f;
        f.show();
        settle();
    }
    ASSERT_GE(failures.size(), 1);
    for (int i = 0; i < failures.size(); ++i)
        EXPECT_NE(std::string(failures.GetTestPartResult(i).message()).find("caption cut off in frmStrip: Label1"),
                  std::string::npos)
            << failures.GetTestPartResult(i).message();

    testkit::TempDir dir;
    qputenv("NCSUITE_UI_CAPTION_CHECK", "1");
    qputenv("NCSUITE_UI_SCRIPT", QFile::encodeName(dir.Write("script.txt", "click cmdOK\n")));
    qputenv("NCSUITE_UI_LOG", QFile::encodeName(dir.File("ui.log")));
    InstallPrompter();
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        frmStrip f;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &f, [&f] { f.UiScript("end", {}, {}); });
        guard.start(60000);
        f.ShowModal();
    }
    EXPECT_EQ(ScriptExitCode(0), exitScriptFailed);
    const QString log = QString::fromUtf8(testkit::ReadAll(dir.File("ui.log")));
    EXPECT_TRUE(log.contains("! line 1: click cmdOK: caption cut off in frmStrip: Label1")) << log.toStdString();
    rt::SetPrompter(nullptr);
    qunsetenv("NCSUITE_UI_SCRIPT");
    qunsetenv("NCSUITE_UI_LOG");
}

} // namespace

#include "test_ui_captions.moc"
