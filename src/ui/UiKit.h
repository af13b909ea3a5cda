// Everything the editor draws with: palette, skin and fonts, painters, look and feel, knob,
// segmented switch and meters.
#pragma once

#include "ui/Compat.h"
#include "ui/DeviruLook.h"
#include "ui/Keyboard.h"
#include "ui/Knob.h"
#include "ui/Meters.h"
#include "ui/Painters.h"
#include "ui/Palette.h"
#include "ui/Segmented.h"
#include "ui/Skin.h"
