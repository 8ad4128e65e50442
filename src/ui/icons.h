#pragma once

#include <QIcon>
#include <vector>

#include "session/commission_record.h"

namespace zr80::ui {

// Positions in the tree's image list.
inline constexpr int kImageGroup = 0;
inline constexpr int kImageDevice = 1;
inline constexpr int kImageModule = 2;
inline constexpr int kImageUsbDevice = 3;  // the device the USB cable is plugged into
inline constexpr int kTreeImageCount = 4;

// The tree's image list, drawn in code so that the program needs no image files.
std::vector<QIcon> makeTreeImages();

// How far a device is commissioned: a hollow grey ring (offen), a green
// disc with a tick (geschrieben), an amber disc with a bang (veraltet), a
// red ring filled half way (unvollständig).
QIcon commissionStateIcon(zr80::CommissionState state);

// The program's window icon: a radio mast sending on both sides.
QIcon makeAppIcon();

}  // namespace zr80::ui
