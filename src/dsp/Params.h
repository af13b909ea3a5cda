// The per-block settings snapshot that the sample loop reads, in the units the stages use.
#pragma once

namespace vox
{
struct Params
{
    float lowCut = 80.0f;    // low-cut corner, Hz
    bool steep = false;      // 24 dB/oct instead of 12 dB/oct
    float breath = 0.0f;     // De-Breath amount, 0..1
    bool levelOn = true;     // Leveler on
    float target = -18.0f;   // Leveler target level, dB
    float range = 9.0f;      // largest Leveler gain change, dB
    float speed = 0.5f;      // Leveler speed, 0..1
    float essFreq = 5500.0f; // de-esser frequency, Hz
    float ess = 0.4f;        // de-esser amount, 0..1
    bool essListen = false;  // hear what the de-esser removes
    float comp = 0.4f;       // compression amount, 0..1
    bool opto = true;        // Opto style (false: FET)
    float body = 0.0f;       // Body gain, dB
    float mud = 0.0f;        // Mud Cut depth, dB (positive cuts)
    float presence = 0.0f;   // Presence gain, dB
    float air = 0.0f;        // Air shelf gain, dB
    float warmth = 0.0f;     // Warmth amount, 0..1
};
} // namespace vox
