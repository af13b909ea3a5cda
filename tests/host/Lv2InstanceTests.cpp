// Both LV2 plug-ins driven through the LV2 interface itself (lilv), for what a host does with one
// instance over its life and the framework's hosting never does: deactivate and activate again.
#include <gtest/gtest.h>

#include "../dsp/VoiceSignal.h"
#include "Lv2DirectHost.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

using Channels = std::vector<std::vector<float>>;

struct Bundle
{
    const char* folder;
    const char* uri;
};
const Bundle kBundles[] = {{KOBAR_LV2_BUNDLE, KOBAR_LV2_URI}, {KOBAR_LV2_MONO_BUNDLE, KOBAR_LV2_MONO_URI}};

const Channels& voice()
{
    static const Channels signal = []
    {
        auto v = voxtest::voiceSignal (kRate);
        return Channels{v.l, v.r};
    }();
    return signal;
}

float largestDifference (const Channels& a, const Channels& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float largest = 0.0f;
    for (size_t ch = 0; ch < a.size(); ++ch)
    {
        if (a[ch].size() != b[ch].size())
            return INFINITY;
        for (size_t i = 0; i < a[ch].size(); ++i)
            largest = std::max (largest, std::abs (a[ch][i] - b[ch][i]));
    }
    return largest;
}
} // namespace

// A host that deactivates and activates an instance (Ardour after every export) hears the voice
// as a fresh instance does: nothing of the take before remains in filters, detectors or ramps.
TEST (Lv2Instance, ActivateAfterDeactivateStartsOverAsAFreshInstance)
{
    for (const auto& bundle : kBundles)
    {
        SCOPED_TRACE (bundle.uri);
        lv2host::World world (bundle.folder, bundle.uri);
        ASSERT_NE (world.plugin, nullptr);
        lv2host::Instance fresh (world, kRate), reused (world, kRate);
        ASSERT_TRUE (fresh.valid() && reused.valid());

        fresh.activate();
        const auto first = fresh.render (voice());
        reused.activate();
        const auto before = reused.render (voice());
        reused.deactivate();
        reused.activate();
        const auto again = reused.render (voice());
        reused.deactivate();
        fresh.deactivate();

        ASSERT_EQ (first.size(), fresh.outputs());
        EXPECT_EQ (largestDifference (before, first), 0.0f);
        const float difference = largestDifference (again, first);
        std::cout << "[ figures  ] " << bundle.uri << ": second take after activate differs by " << difference << '\n';
        EXPECT_EQ (difference, 0.0f);
    }
}
