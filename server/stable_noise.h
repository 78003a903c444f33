#pragma once
// Repeatable pseudo-random figures for the stand-in's made-up registers: the same inputs give
// the same value on every run, so a pinned clock gives the same answers.
#include <QtGlobal>

namespace stable_noise {

// A 32-bit integer hash (avalanching: one changed input bit changes about half the output).
quint32 mix(quint32 h);
// A value in [0, 1) from up to three inputs.
double unit(quint32 a, quint32 b, quint32 c = 0);

}  // namespace stable_noise
