#pragma once

#include <QIcon>
#include <vector>

namespace zr80::ui {

// Positions in the tree's image list.
inline constexpr int kImageGroup = 0;
inline constexpr int kImageDevice = 1;
inline constexpr int kImageModule = 2;
inline constexpr int kImageUsbDevice = 3;  // the device the USB cable is plugged into
inline constexpr int kTreeImageCount = 4;

// The tree's image list, drawn in code so that the program needs no image files.
std::vector<QIcon> makeTreeImages();

// The program's window icon: a radio mast sending on both sides.
QIcon makeAppIcon();

}  // namespace zr80::ui
