// The TopSolid link against the TopSolid.Application stand-in: the fixed
// pauses, documents shown, opened or created, components added to the
// active assembly and graphic files imported and saved as real files.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "LauncherFixture.h"
#include "launcher/Links.h"
#include "launcher/mdlTopSolid.h"
#include "platform/com/Server.h"
#include "platform/window/FakeWindows.h"

namespace {

const QString kCls = "TopSolid.Application";

class TopSolid : public LauncherTest {
protected:
    win::FakeWindowsScope fake;
    QList<int> pauses;

    void SetUp() override {
        LauncherTest::SetUp();
        com::ServerFiles f;
        f.logFile = dir.File("top.log");
        f.stateFile = dir.File("top.state");
        com::RegisterServerClass(com::ServerLibrary("TopSolidServer"), kCls, f);
        mdlTopSolid::PauseHook() = [this](int ms) {
            pauses << ms;
            if (onPause) onPause();
        };
        dir.Write("d/Jobs/T1.top", "t");
        dir.Write("d/Jobs/C1.top", "c");
        dir.Write("d/Jobs/G1.dxf", "0\r\nSECTION\r\n");
    }
    void TearDown() override {
        mdlTopSolid::PauseHook() = nullptr;
        LauncherTest::TearDown();
    }
    std::function<void()> onPause;

    // A running instance showing these documents, the last one active.
    void running(const QStringList& docs, const QString& mainWindow = "0") {
        QJsonArray list;
        int id = 0;
        for (const QString& doc : docs)
            list.append(QJsonObject{{"Id", ++id},
                                    {"FullName", doc},
                                    {"Source", doc},
                                    {"Extension", doc.section('.', -1)},
                                    {"Visible", false},
                                    {"Components", QJsonArray()},
                                    {"Elements", QJsonArray()}});
        const QJsonObject st{{"Running", true},   {"Visible", false}, {"MainWindow", mainWindow},      {"Active", id},
                             {"Documents", list}, {"NextId", id + 1}, {"ImportOptions", QJsonObject()}};
        dir.Write("top.state", QJsonDocument(st).toJson());
        QFile::remove(dir.File("top.log"));
    }
    QJsonObject state() { return QJsonDocument::fromJson(testkit::ReadAll(dir.File("top.state"))).object(); }
    // The CALL and PUT lines of the stand-in's log without its name; the log is emptied.
    QStringList calls() {
        QStringList out;
        for (QString l : QString::fromUtf8(testkit::ReadAll(dir.File("top.log"))).split('\n'))
            if (l.startsWith("CALL") || l.startsWith("PUT")) out << l.replace(kCls + ".", "");
        QFile::remove(dir.File("top.log"));
        return out;
    }
    static std::shared_ptr<clsProgram> record(const QString& cls = kCls) {
        auto p = std::make_shared<clsProgram>();
        p->SetKey("TopSolid");
        p->SetProgramType("TopSolid");
        p->SetClassName(cls);
        return p;
    }
};

TEST_F(TopSolid, PausesAfterCreatingAndBeforeTheDocumentIsLookedFor) {
    auto p = record();
    // not running: created, 1000 ms, then 500 ms before the document is opened
    EXPECT_TRUE(mdlTopSolid::TopSolidAppDocumentOpen(*p, "D:\\Jobs\\T1.top"));
    EXPECT_EQ(pauses, (QList<int>{1000, 500}));
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True", "CALL Documents.Open(\"D:\\Jobs\\T1.top\")"}));

    // running and showing it (any case): only made visible, no pause after attaching
    pauses.clear();
    EXPECT_TRUE(mdlTopSolid::TopSolidAppDocumentOpen(*p, "d:\\JOBS\\t1.TOP"));
    EXPECT_EQ(pauses, (QList<int>{500}));
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True", "PUT Documents(\"T1.top\").Visible = True"}));
    EXPECT_EQ(state()["Documents"].toArray().size(), 1);

    // a missing document, or none: TopSolid shown, nothing opened, no pause
    for (const QString& doc : {QString("D:\\Jobs\\None.top"), QString()}) {
        pauses.clear();
        EXPECT_TRUE(mdlTopSolid::TopSolidAppDocumentOpen(*p, doc));
        EXPECT_TRUE(pauses.isEmpty());
        EXPECT_EQ(calls(), (QStringList{"PUT Visible = True"}));
    }
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(TopSolid, ADocumentThatVanishesDuringThePauseIsCreatedAndSaved) {
    running({}, "4711x");
    auto p = record();
    onPause = [&] { QFile::remove(d + "/Jobs/T1.top"); };
    EXPECT_TRUE(mdlTopSolid::TopSolidAppDocumentOpen(*p, "D:\\Jobs\\T1.top"));
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True", "CALL Documents.Add(\"top\")",
                                    "CALL Documents(1).SaveAs(\"D:\\Jobs\\T1.top\", False)"}));
    EXPECT_EQ(testkit::ReadAnsi(d + "/Jobs/T1.top"),
              "[Document]\r\nSource=\r\nExtension=top\r\n[ImportOptions]\r\n[Components]\r\n");
    EXPECT_EQ(state()["Documents"].toArray()[0].toObject()["FullName"].toString(), "D:\\Jobs\\T1.top");
    // a main window text that is no number: not brought to the front, no box
    EXPECT_TRUE(boxes().isEmpty());

    // a main window handle: brought to the front
    const win::Handle w = fake->AddWindow("TopSolid", 5);
    running({}, QString::number(w));
    onPause = nullptr;
    EXPECT_TRUE(mdlTopSolid::TopSolidAppDocumentOpen(*p, QString()));
    EXPECT_TRUE(fake->log.contains("activate " + QString::number(w))) << qPrintable(fake->log.join('\n'));
}

TEST_F(TopSolid, TheRealPausesWait) {
    mdlTopSolid::PauseHook() = nullptr;
    running({"D:\\Jobs\\T1.top"});
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(mdlTopSolid::TopSolidAppDocumentOpen(*record(), "D:\\Jobs\\T1.top"));
    EXPECT_GE(t.elapsed(), 500);
}

TEST_F(TopSolid, ComponentsGoIntoTheActiveAssembly) {
    auto p = record();
    // no document open: visible only
    running({});
    EXPECT_TRUE(mdlTopSolid::TopSolidAppComponentsAdd(*p, "D:\\Jobs\\C1.top", "", ""));
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True"}));
    EXPECT_TRUE(state()["Visible"].toBool());

    // the active assembly: placed at 0, 0, 0 and put into its elements; the creation gives the running instance
    running({"D:\\Jobs\\T1.top"});
    EXPECT_TRUE(mdlTopSolid::TopSolidAppComponentsAdd(*p, "D:\\Jobs\\C1.top", "", ""));
    EXPECT_EQ(calls(),
              (QStringList{"PUT Visible = True", "CALL Documents(\"T1.top\").Components.Add(\"D:\\Jobs\\C1.top\", 0, 0, 0)",
                           "CALL Documents(\"T1.top\").Assembly.Elements.Add(Object(Documents("
                           "\"T1.top\").Components(\"C1.top\")))"}));
    QJsonObject doc = state()["Documents"].toArray()[0].toObject();
    EXPECT_EQ(doc["Components"].toArray()[0].toObject()["X"].toDouble(), 0.0);
    EXPECT_EQ(doc["Elements"].toArray().size(), 1);

    // options for the component file's extension as written, and a position
    EXPECT_TRUE(mdlTopSolid::TopSolidAppComponentsAdd(*p, "D:\\Jobs\\C1.top", "1.5,2,3", "unit,inch"));
    EXPECT_TRUE(calls().contains("CALL SetImportOption(\"top\", \"unit\", \"inch\")"));
    doc = state()["Documents"].toArray()[0].toObject();
    EXPECT_EQ(doc["Components"].toArray()[1].toObject()["X"].toDouble(), 1.5);
    EXPECT_TRUE(boxes().isEmpty());

    // an option without a value: the box after the first pair was set
    EXPECT_FALSE(mdlTopSolid::TopSolidAppComponentsAdd(*p, "D:\\Jobs\\C1.top", "", "a,b,c"));
    QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel / ") && shown[0].contains(" / TopSolidAppComponentsAdd|")) << qPrintable(shown[0]);
    EXPECT_EQ(state()["ImportOptions"].toObject()["top"].toObject()["a"].toString(), "b");
    EXPECT_FALSE(calls().join('\n').contains("Components.Add"));

    // a position of two parts: the same box
    EXPECT_FALSE(mdlTopSolid::TopSolidAppComponentsAdd(*p, "D:\\Jobs\\C1.top", "1,2", ""));
    EXPECT_EQ(boxes().size(), 1);

    // a class nobody serves: the creation's box
    EXPECT_FALSE(mdlTopSolid::TopSolidAppComponentsAdd(*record("NoSuch.Application"), "D:\\Jobs\\C1.top", "", ""));
    shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [TopSolidAppComponentsAdd]|")) << qPrintable(shown[0]);
}

TEST_F(TopSolid, GraphicImportSetsTheDefaultOptionsAndSavesTheJobDocument) {
    auto p = record();
    EXPECT_TRUE(mdlTopSolid::TopSolidAppGraphicFileImport(*p, "D:\\Jobs\\T9.top", "D:\\Jobs\\G1.dxf", ""));
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True", "CALL SetImportOption(\"dxf\", \"unit\", \"mm\")",
                                    "CALL SetImportOption(\"dxf\", \"standard\", \"iso\")",
                                    "CALL Documents.Open(\"D:\\Jobs\\G1.dxf\", \"\", False, Empty)",
                                    "CALL Documents(\"G1.dxf\").SaveAs(\"D:\\Jobs\\T9.top\", False)"}));
    EXPECT_EQ(testkit::ReadAnsi(d + "/Jobs/T9.top"),
              "[Document]\r\nSource=D:\\Jobs\\G1.dxf\r\nExtension=dxf\r\n[ImportOptions]\r\nstandard=iso\r\nunit=mm\r\n"
              "[Components]\r\n");

    // a graphic file TopSolid cannot open: the box, no job document
    EXPECT_FALSE(mdlTopSolid::TopSolidAppGraphicFileImport(*p, "D:\\Jobs\\T8.top", "D:\\Jobs\\None.dxf", "unit,inch"));
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(" / TopSolidAppGraphicFileImport|")) << qPrintable(shown[0]);
    EXPECT_FALSE(QFile::exists(d + "/Jobs/T8.top"));
}

TEST_F(TopSolid, TheLaunchReachesTheOpenersThroughTheTable) {
    launcher::InstallLinks();
    mdlMain::Main("TopSolid;D:\\Jobs\\T7.top;Import;D:\\Jobs\\G1.dxf");
    mdlMain::Main("TopSolid;D:\\Jobs\\C1.top;Add;1,2,3");
    mdlMain::Main("TopSolid;D:\\Jobs\\T1.top");
    EXPECT_EQ(boxes(), QStringList());
    const QJsonArray docs = state()["Documents"].toArray();
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].toObject()["FullName"].toString(), "D:\\Jobs\\T7.top");
    EXPECT_EQ(docs[0].toObject()["Components"].toArray()[0].toObject()["Z"].toDouble(), 3.0);
    EXPECT_EQ(docs[1].toObject()["FullName"].toString(), "D:\\Jobs\\T1.top");
    EXPECT_TRUE(QFile::exists(d + "/Jobs/T7.top"));
}

} // namespace
