/*
 * Hashes its inputs one after another, so their order matters, into multiples of 0.00001 below 1.
 */
#include "server/stable_noise.h"

namespace stable_noise {

quint32 mix(quint32 h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

double unit(quint32 a, quint32 b, quint32 c) { return double(mix(mix(mix(a) ^ b) ^ c) % 100000u) / 100000.0; }

}  // namespace stable_noise
