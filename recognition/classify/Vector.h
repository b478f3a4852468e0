#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A vector of doubles. Indices are the caller's to keep below the count.
class CVector {
public:
    CVector() = default;
    explicit CVector(int32_t count) : m_values(size_t(count > 0 ? count : 0), 0.0) {}
    virtual ~CVector() = default;
    CVector(const CVector&) = default;
    CVector& operator=(const CVector&) = default;

    // n values copied from `values`, or n zeros when it is null.
    void Assign(int32_t count, const double* values) {
        if (values)
            m_values.assign(values, values + (count > 0 ? count : 0));
        else
            m_values.assign(size_t(count > 0 ? count : 0), 0.0);
    }
    double GetAt(int32_t i) const { return m_values[size_t(i)]; }
    void SetAt(int32_t i, double v) { m_values[size_t(i)] = v; }
    int32_t GetSize() const { return int32_t(m_values.size()); }
    const double* GetData() const { return m_values.data(); }

private:
    std::vector<double> m_values;
};
