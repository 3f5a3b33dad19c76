/*
 * Wraps a picture clip control that cuts one loaded bitmap into square cells and hands them out as
 * pixmaps or icons. The wrapper either owns its control or borrows a window's, and either way it
 * clears the picture on destruction. Load sets the grid that Rows, Cols and the cell index refer
 * to, and each cell request sets the stretch before it reads the cell.
 */
#include "lib/clsPicClip.h"

#include "lib/TrappedError.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/ui/PictureClip.h"

clsPicClip::clsPicClip() : own_(std::make_unique<ui::PictureClip>(nullptr, QStringLiteral("PictureClip1"))), clip_(own_.get()) {}

clsPicClip::clsPicClip(ui::PictureClip& control) : clip_(&control) {}

clsPicClip::~clsPicClip() { clip_->ClearPicture(); }

int clsPicClip::Rows() const { return clip_->Rows(); }
int clsPicClip::Cols() const { return clip_->Cols(); }

bool clsPicClip::Load(const QString& FileName, int16_t Size) {
    try {
        size_ = Size;
        // Resetting the grid to one cell before loading makes CellWidth and CellHeight the whole
        // bitmap's size: a 64 by 32 bitmap with Size 16 gives 4 columns and 2 rows.
        clip_->SetCols(1);
        clip_->SetRows(1);
        clip_->SetPicture(ui::LoadPictureFile(fs::HostPath(FileName)));
        // With Size 0 the picture stays loaded as a single cell, and Load returns False.
        if (Size == 0) rt::Raise(rt::errDivByZero);
        clip_->SetCols(clip_->CellWidth() / Size);
        clip_->SetRows(clip_->CellHeight() / Size);
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Load"));
        return false;
    }
}

QPixmap clsPicClip::cell(int16_t index, int16_t stretch) {
    clip_->SetStretchX(stretch);
    clip_->SetStretchY(stretch);
    return clip_->GraphicCell(index);
}

QPixmap clsPicClip::GraphicCell(int16_t Index, int16_t Stretch) {
    try {
        return cell(Index, Stretch);
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("GraphicCell"));
        return {};
    }
}

QIcon clsPicClip::GraphicCellToIcon(int16_t Index, int16_t Stretch) {
    try {
        return ui::PictureToIcon(cell(Index, Stretch));
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("GraphicCellToIcon"));
        return {};
    }
}
