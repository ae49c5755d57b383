// Skavo's widgets for programs built outside its tree: bevelled frames,
// vector image files, number conversion and screen snapshots.
#pragma once
#include "widgets/image_file.hpp"
#include "widgets/number.hpp"
#include "widgets/snapshot.hpp"
#include "widgets/widgets.hpp"
