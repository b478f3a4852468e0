#pragma once

#include <algorithm>
#include <cstdint>

// A row or column profile of n values. The queries clamp their range into the profile and never
// read past it.
struct TProfileView {
    const int16_t* v = nullptr;
    int n = 0;
};

// The rounded mean of entries a .. b inclusive; 0 when a >= b.
inline int ProfileMean(const TProfileView& p, int a, int b) {
    if (a >= b || p.n <= 0) return 0;
    a = std::max(a, 0);
    b = std::min(b, p.n - 1);
    if (a > b) return 0;
    int64_t sum = 0;
    for (int i = a; i <= b; ++i) sum += p.v[i];
    const int n = b - a + 1;
    return int((sum + n / 2) / n);
}

// The least (greatest) entry of a .. b inclusive and the index of its first occurrence; the entry
// at a when b < a.
inline int ProfileMinAt(const TProfileView& p, int a, int b, int* at = nullptr) {
    if (p.n <= 0) return 0;
    a = std::clamp(a, 0, p.n - 1);
    b = std::min(b, p.n - 1);
    int best = p.v[a], index = a;
    for (int i = a + 1; i <= b; ++i)
        if (p.v[i] < best) best = p.v[i], index = i;
    if (at) *at = index;
    return best;
}

inline int ProfileMaxAt(const TProfileView& p, int a, int b, int* at = nullptr) {
    if (p.n <= 0) return 0;
    a = std::clamp(a, 0, p.n - 1);
    b = std::min(b, p.n - 1);
    int best = p.v[a], index = a;
    for (int i = a + 1; i <= b; ++i)
        if (p.v[i] > best) best = p.v[i], index = i;
    if (at) *at = index;
    return best;
}
