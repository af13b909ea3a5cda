// The factory presets: 13 starting points in five categories.
#include "presets/Presets.h"

namespace presets
{
// Builds the list that Bank applies and findFactory searches. An entry names only the parameters
// it sets, in their own units; Bank::load puts the others at their defaults first and then applies
// the entry's values in order. An id the processor does not have is skipped there without a
// message, so a misspelt one has no effect.
std::vector<Preset> factoryPresets()
{
    // The position in this list is the preset's index, which saved states and settings files can
    // refer to: "preset = 3" means "Rock Grit". Inserting or reordering entries changes what such
    // numbers select, while appending keeps them.
    return {
        { "Start", "Default", {} },
        { "Lead Vocals", "Pop Lead", { { "comp", 50 }, { "presence", 2.5f }, { "air", 3 }, { "mud", 2 }, { "ess", 45 } } },
        { "Lead Vocals", "R&B Silk",
          { { "comp", 40 }, { "body", 1.5f }, { "presence", 1 }, { "air", 4 }, { "ess", 50 }, { "warmth", 20 }, { "breath", 20 } } },
        { "Lead Vocals", "Rock Grit",
          { { "style", 1 }, { "comp", 70 }, { "presence", 3.5f }, { "mud", 3 }, { "warmth", 45 }, { "air", 1.5f }, { "low_cut", 100 } } },
        { "Lead Vocals", "Intimate", { { "breath", 0 }, { "comp", 35 }, { "body", 2 }, { "air", 3 }, { "ess", 35 }, { "range", 6 } } },
        { "Lead Vocals", "Country / Folk",
          { { "comp", 45 }, { "body", 1 }, { "presence", 2 }, { "air", 2 }, { "mud", 1.5f }, { "warmth", 25 } } },
        { "BGV", "Tucked Back",
          { { "low_cut", 150 }, { "steep", 1 }, { "comp", 60 }, { "body", -2 }, { "presence", -1 }, { "air", 2 }, { "ess", 60 }, { "breath", 60 } } },
        { "BGV", "Airy Stack",
          { { "low_cut", 180 }, { "steep", 1 }, { "air", 5 }, { "presence", -1.5f }, { "ess", 65 }, { "comp", 55 }, { "breath", 70 } } },
        { "BGV", "Gang Vocals", { { "style", 1 }, { "low_cut", 140 }, { "comp", 70 }, { "mud", 3 }, { "presence", 2 }, { "warmth", 35 } } },
        { "Rap", "Upfront Rap",
          { { "style", 1 }, { "comp", 65 }, { "presence", 3 }, { "mud", 2.5f }, { "low_cut", 90 }, { "ess", 50 }, { "speed", 70 } } },
        { "Rap", "Ad-Libs", { { "style", 1 }, { "low_cut", 200 }, { "steep", 1 }, { "comp", 70 }, { "presence", 2 }, { "warmth", 35 } } },
        { "Spoken", "Podcast Voice",
          { { "comp", 55 }, { "body", 1.5f }, { "presence", 2 }, { "ess", 40 }, { "breath", 50 }, { "target", -16 }, { "range", 12 }, { "speed", 60 } } },
        { "Spoken", "Voice-Over",
          { { "comp", 60 }, { "body", 2.5f }, { "mud", 2 }, { "presence", 1.5f }, { "air", 2 }, { "ess", 45 }, { "breath", 40 } } },
    };
}
} // namespace presets
