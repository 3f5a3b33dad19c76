// The splitter control: named panes, pane extents in twips kept within the
// room two neighbours share.
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/rt/Error.h"
#include "platform/ui/Splitter.h"

namespace {

TEST(SSSplitter, NamedPanesAndExtentsInTwips) {
    QWidget host;
    auto* s = new ui::SSSplitter(&host, QStringLiteral("SSSplitter1"));
    for (const char* n : {"Pane A", "Pane B", "Pane C"}) s->AddPane(QString::fromLatin1(n), new QLabel(QString::fromLatin1(n)));
    s->resize(600 + 2 * s->handleWidth(), 200);
    s->setSizes({200, 200, 200});
    host.show();
    EXPECT_EQ(s->PaneCount(), 3);
    EXPECT_EQ(s->PaneName(1), QStringLiteral("Pane B"));
    EXPECT_EQ(s->PaneIndex(QStringLiteral("pane c")), 2);
    EXPECT_EQ(s->PaneIndex(QStringLiteral("Pane D")), -1);
    EXPECT_EQ(s->PaneExtent(0), 3000.0);

    // The neighbour gives the room; the third pane keeps its extent.
    s->SetPaneExtent(0, 4500);
    EXPECT_EQ(s->PaneExtent(0), 4500.0);
    EXPECT_EQ(s->PaneExtent(1), 1500.0);
    EXPECT_EQ(s->PaneExtent(2), 3000.0);
    // More than the two share: the first takes all but the neighbour's minimum.
    s->SetPaneExtent(0, 99999);
    EXPECT_LE(s->PaneExtent(0) + s->PaneExtent(1), 6000.0);
    EXPECT_GT(s->PaneExtent(0), 4500.0);
    EXPECT_EQ(s->PaneExtent(2), 3000.0);

    for (int bad : {-1, 3}) {
        try {
            s->PaneExtent(bad);
            ADD_FAILURE() << bad;
        } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), rt::errSubscript); }
    }
}

} // namespace
