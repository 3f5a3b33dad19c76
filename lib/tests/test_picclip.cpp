// Picture strip: cells of a bitmap, icons for the grid header arrows, and
// the error box of a failed load.
#include <QImage>
#include <QPainter>

#include "UiFixture.h"
#include "lib/clsPicClip.h"
#include "platform/ui/PictureClip.h"

namespace {

// A strip of `cells` 24-pixel cells, cell i filled with grey level i*10,
// plus `extra` pixel columns that belong to no cell.
QString writeStrip(testkit::TempDir& dir, const QString& name, int cells, int extra = 0) {
    QImage img(cells * 24 + extra, 24, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Each cell gets a 16-pixel square inset by 4, so the centre (12,12) shows grey i*10 and the
    // corners stay white.
    for (int i = 0; i < cells; ++i) p.fillRect(i * 24 + 4, 4, 16, 16, QColor(i * 10, i * 10, i * 10));
    p.end();
    QString f = dir.File(name);
    img.save(f, "BMP");
    return f;
}

using PicClipTest = UiFixture;

// With cell size 24, Cols is the width divided by 24. GraphicCell(24) is the last of 25 cells, so
// its centre is grey 240. The two-argument form scales the cell to the asked size.
TEST_F(PicClipTest, CutsAStripIntoSquareCells) {
    clsPicClip clip;
    ASSERT_TRUE(clip.Load(writeStrip(dir, "tb_24x24.bmp", 25), 24));
    EXPECT_EQ(clip.Size(), 24);
    EXPECT_EQ(clip.Cols(), 25);
    EXPECT_EQ(clip.Rows(), 1);
    QPixmap cell = clip.GraphicCell(24);
    ASSERT_FALSE(cell.isNull());
    EXPECT_EQ(cell.size(), QSize(24, 24));
    EXPECT_EQ(cell.toImage().pixelColor(12, 12), QColor(240, 240, 240));
    EXPECT_EQ(clip.GraphicCell(3, 48).size(), QSize(48, 48)); // stretched

    // The 10 leftover pixels of a 610-pixel strip are ignored, still giving 25 columns and no
    // error box.
    ASSERT_TRUE(clip.Load(writeStrip(dir, "wide.bmp", 25, 10), 24)); // 610 pixels
    EXPECT_EQ(clip.Cols(), 25);
    EXPECT_TRUE(prompter->shown.isEmpty());
}

// Icons from cells 23 and 24 keep their own greys, 230 and 240. The pixel at (0,0), white in the
// strip, becomes fully transparent.
TEST_F(PicClipTest, IconsAreSeparateAndTransparentAtTheMaskColour) {
    clsPicClip clip;
    ASSERT_TRUE(clip.Load(writeStrip(dir, "tb.bmp", 25), 24));
    QIcon up = clip.GraphicCellToIcon(23);
    QIcon down = clip.GraphicCellToIcon(24);
    ASSERT_FALSE(up.isNull());
    QImage a = up.pixmap(24, 24).toImage(), b = down.pixmap(24, 24).toImage();
    EXPECT_EQ(a.pixelColor(12, 12), QColor(230, 230, 230));
    EXPECT_EQ(b.pixelColor(12, 12), QColor(240, 240, 240));
    EXPECT_EQ(a.pixelColor(0, 0).alpha(), 0);
}

// Five OK answers are queued, one for each box expected. Cell size 0 reports 11 with "Division by
// zero". The missing file and the non-picture file report other numbers. Out-of-range cells (25 of
// 25, and -1) give null results with boxes titled after the failing method.
TEST_F(PicClipTest, FailuresShowTheErrorBoxAndGiveFalseOrNothing) {
    clsPicClip clip;
    QString strip = writeStrip(dir, "tb.bmp", 25);
    for (int i = 0; i < 5; ++i) prompter->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(clip.Load(strip, 0));
    EXPECT_FALSE(clip.Load(dir.File("missing.bmp"), 24));
    EXPECT_FALSE(clip.Load(dir.Write("junk.bmp", "not a picture"), 24));
    ASSERT_EQ(prompter->shown.size(), 3);
    EXPECT_EQ(prompter->shown[0].title, "Tavrel / Tavrel / Load");
    EXPECT_EQ(prompter->shown[0].text, "11\r\nDivision by zero");
    EXPECT_TRUE(prompter->shown[1].text.startsWith("53\r\n"));
    EXPECT_TRUE(prompter->shown[2].text.startsWith("481\r\n"));
    ASSERT_TRUE(clip.Load(strip, 24));
    EXPECT_TRUE(clip.GraphicCell(25).isNull());
    EXPECT_TRUE(clip.GraphicCellToIcon(-1).isNull());
    EXPECT_EQ(prompter->shown[3].title, "Tavrel / Tavrel / GraphicCell");
    EXPECT_EQ(prompter->shown[4].title, "Tavrel / Tavrel / GraphicCellToIcon");
}

// When built over a PictureClip control, clsPicClip loads into that control. The control's picture
// is cleared once the clsPicClip goes out of scope.
TEST_F(PicClipTest, LauncherFormUsesTheWindowsControl) {
    ui::PictureClip control(nullptr, "PictureClip1");
    {
        clsPicClip clip(control);
        ASSERT_TRUE(clip.Load(writeStrip(dir, "tb.bmp", 4), 24));
        EXPECT_EQ(control.Cols(), 4);
        EXPECT_FALSE(control.Picture().isNull());
    }
    EXPECT_TRUE(control.Picture().isNull()); // released with the object
}

} // namespace
