/*
 * Treats one picture as a grid of equal cells and cuts single cells out of it, optionally scaled.
 * Rows and columns only divide the picture's size, so a picture can be set before or after them.
 * Two free helpers load a picture file and make an icon whose top-left colour becomes transparent.
 */
#include "platform/ui/PictureClip.h"

#include <QBitmap>
#include <QFileInfo>
#include <QImage>

#include "platform/rt/Error.h"

namespace ui {

namespace {} // namespace

PictureClip::PictureClip(QObject* parent, const QString& name, int index)
    : QObject(parent), Control(this, ControlKind::PictureClip, name, index) {}

void PictureClip::SetPicture(const QPixmap& p) { picture_ = p; }
void PictureClip::ClearPicture() { picture_ = QPixmap(); }

void PictureClip::SetRows(int n) {
    if (n < 1) RaiseInvalidValue();
    rows_ = n;
}
void PictureClip::SetCols(int n) {
    if (n < 1) RaiseInvalidValue();
    cols_ = n;
}
// Integer division drops the remainder: a 100-pixel-wide picture in 3 columns gives cells 33 wide,
// and the last pixel column falls in no cell.
int PictureClip::CellWidth() const { return picture_.isNull() ? 0 : picture_.width() / cols_; }
int PictureClip::CellHeight() const { return picture_.isNull() ? 0 : picture_.height() / rows_; }

QPixmap PictureClip::GraphicCell(int index) const {
    if (picture_.isNull() || index < 0 || index >= rows_ * cols_) RaiseInvalidValue();
    int w = CellWidth(), h = CellHeight();
    // Cells count row by row: with 4 columns, index 5 is column 1 of row 1, copied from (w, h).
    QPixmap cell = picture_.copy((index % cols_) * w, (index / cols_) * h, w, h);
    if (stretchX_ > 0 || stretchY_ > 0)
        cell = cell.scaled(stretchX_ > 0 ? stretchX_ : w, stretchY_ > 0 ? stretchY_ : h, Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    return cell;
}

QPixmap LoadPictureFile(const QString& hostPath) {
    QFileInfo fi(hostPath);
    // Existence is checked first, so a missing path or a directory raises file-not-found rather
    // than the invalid-picture error.
    if (!fi.exists() || !fi.isFile()) rt::Raise(rt::errFileNotFound);
    QImage img(hostPath);
    if (img.isNull()) rt::Raise(481, QStringLiteral("Invalid picture"));
    return QPixmap::fromImage(img);
}

QIcon PictureToIcon(const QPixmap& p) {
    if (p.isNull()) return {};
    // ARGB32 lets each scan line be read as QRgb values and gives the image an alpha channel for
    // the cleared pixels.
    QImage img = p.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
    }
    return QIcon(QPixmap::fromImage(img));
}

} // namespace ui
