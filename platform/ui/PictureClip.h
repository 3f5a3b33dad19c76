#pragma once
// A picture divided into Rows x Cols equal cells, numbered from 0 row by row
// from the top-left cell (the toolbar and header picture strips).
#include <QIcon>
#include <QObject>
#include <QPixmap>

#include "platform/ui/Control.h"

namespace ui {

class PictureClip : public QObject, public Control {
    Q_OBJECT
public:
    PictureClip(QObject* parent, const QString& name, int index = -1);
    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& p);
    void ClearPicture();
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // Fewer than one row or column raises error 380.
    void SetRows(int n);
    void SetCols(int n);
    int CellWidth() const;
    int CellHeight() const;
    // Stretch size in pixels for GraphicCell; 0 keeps the cell size.
    int StretchX() const { return stretchX_; }
    int StretchY() const { return stretchY_; }
    void SetStretchX(int px) { stretchX_ = qMax(0, px); }
    void SetStretchY(int px) { stretchY_ = qMax(0, px); }
    // Error 380 for a cell that does not exist or without a picture.
    QPixmap GraphicCell(int index) const;

private:
    QPixmap picture_;
    int rows_ = 1, cols_ = 1;
    int stretchX_ = 0, stretchY_ = 0;
};

// Loads a picture file (BMP, PNG, ...) given as a host path: error 53 when
// the file is missing, 481 when it is no picture.
QPixmap LoadPictureFile(const QString& hostPath);
// An icon of the picture; its top-left pixel colour becomes transparent, as
// an image list does with its mask colour.
QIcon PictureToIcon(const QPixmap& p);

} // namespace ui
