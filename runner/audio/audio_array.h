// The audio tables: a growable array of pointers (cArray) and its owning form
// (cOwningArrayDelete), which deletes an element when its slot is emptied.
// Tables never close gaps: an emptied slot stays empty until it is reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
class cArray {
public:
    cArray() = default;
    cArray(const cArray&) = delete;
    cArray& operator=(const cArray&) = delete;
    virtual ~cArray() = default;

    int32_t Length() const { return int32_t(items_.size()); }
    // None at a negative index or at or beyond the count.
    T* Get(int32_t i) const { return i >= 0 && i < Length() ? items_[size_t(i)] : nullptr; }
    T* const* Data() const { return items_.data(); }
    // Stores into an existing slot; an index outside the count is ignored.
    void Set(int32_t i, T* value)
    {
        if (i >= 0 && i < Length())
            items_[size_t(i)] = value;
    }
    void Append(T* value) { items_.push_back(value); }
    // Grows by one at i (clamped to 0..count), moving the later elements up.
    void Insert(int32_t i, T* value)
    {
        const int32_t at = i < 0 ? 0 : i > Length() ? Length() : i;
        items_.insert(items_.begin() + at, value);
    }
    // Empties the slots beyond n first, then resizes; new slots are empty.
    void SetLength(int32_t n)
    {
        if (n < 0)
            n = 0;
        for (int32_t i = Length() - 1; i >= n; --i)
            DeleteElement(i);
        items_.resize(size_t(n), nullptr);
        if (n == 0)
            items_.shrink_to_fit();
    }
    // Empties slot i (below the count); true when it did.
    virtual bool DeleteElement(int32_t i)
    {
        if (i < 0 || i >= Length())
            return false;
        items_[size_t(i)] = nullptr;
        return true;
    }

protected:
    std::vector<T*> items_;
};

template <class T>
class cOwningArrayDelete : public cArray<T> {
public:
    ~cOwningArrayDelete() override { Clear(); }
    bool DeleteElement(int32_t i) override
    {
        if (i < 0 || i >= this->Length())
            return false;
        T* element = this->items_[size_t(i)];
        this->items_[size_t(i)] = nullptr;
        delete element;
        return true;
    }
    // Deletes every element and frees the storage.
    void Clear()
    {
        for (int32_t i = this->Length() - 1; i >= 0; --i)
            DeleteElement(i);
        this->items_.clear();
        this->items_.shrink_to_fit();
    }
};
