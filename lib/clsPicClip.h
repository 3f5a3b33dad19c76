#pragma once
// A picture strip: a bitmap of square cells handed out one by one as
// pictures or icons (toolbar pictures, grid header arrows).
#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <memory>

namespace ui {
class PictureClip;
}

class clsPicClip {
public:
    // Add-ins' build: a picture clip of its own.
    clsPicClip();
    // Launcher's build: the window's picture clip control (PictureClip1).
    explicit clsPicClip(ui::PictureClip& control);
    ~clsPicClip();
    clsPicClip(const clsPicClip&) = delete;
    clsPicClip& operator=(const clsPicClip&) = delete;

    // True when the bitmap was loaded and divided into cells of Size pixels;
    // errors show the error box "Load" and give False.
    bool Load(const QString& FileName, int16_t Size);
    int16_t Size() const { return size_; }
    // The cell (from 0, row by row); Stretch > 0 scales it to that edge.
    // Errors show the error box "GraphicCell" and give a null picture.
    QPixmap GraphicCell(int16_t Index, int16_t Stretch = 0);
    // Errors show the error box "GraphicCellToIcon" and give a null icon.
    QIcon GraphicCellToIcon(int16_t Index, int16_t Stretch = 0);
    int Rows() const;
    int Cols() const;

private:
    QPixmap cell(int16_t index, int16_t stretch);
    std::unique_ptr<ui::PictureClip> own_;
    ui::PictureClip* clip_;
    int16_t size_ = 0;
};
