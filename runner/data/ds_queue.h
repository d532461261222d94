// The stack, the queue and the priority queue: flat arrays of values that
// grow by 16 slots.
#pragma once

#include "data/ds_value.h"

#include <cstdint>
#include <string>

class CDS_Stack {
public:
    CDS_Stack() = default;
    ~CDS_Stack() { Clear(); }
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* v);
    // Moves the top value into out (which must hold nothing); the vacated
    // slot becomes the number 0. False when empty.
    bool Pop(RValue* out);
    RValue* Top() { return count > 0 ? &items[count - 1] : nullptr; }
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Releases the elements and frees the storage; the proxy is detached.
    void Clear();
    void Assign(const CDS_Stack* source); // null: Clear

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* items = nullptr; // slot count - 1 is the top
    DS_GCProxy* proxy = nullptr;
};

// The live elements are slots head to tail - 1, oldest first; slots before
// the head are spent and hold the number 0.
class CDS_Queue {
public:
    CDS_Queue() = default;
    ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* v);
    // Moves the head value into out (which must hold nothing) and advances
    // the head, compacting once more than 16 and more than half of the used
    // slots are spent. False when empty.
    bool Dequeue(RValue* out);
    RValue* Head() { return head < tail ? &items[head] : nullptr; }
    RValue* Tail() { return head < tail ? &items[tail - 1] : nullptr; }
    int32_t Size() const { return tail - head; }
    bool Empty() const { return head == tail; }
    // Releases every slot; head, tail and capacity 0. The block stays for the
    // next enqueue to reallocate.
    void Clear();
    void Assign(const CDS_Queue* source); // null: Clear

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t tail = 0;
    int32_t head = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    DS_GCProxy* proxy = nullptr;
};

// Entry i is value i with priority i; entries are kept in no order, so adding
// is constant time and the extremes are linear scans. Of equal priorities
// (within the precision) the lowest slot wins.
class CDS_Priority {
public:
    CDS_Priority() = default;
    ~CDS_Priority() { Clear(); }
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    RValue* FindPriority(const RValue* value); // the priority of the first equal value
    void DeleteValue(const RValue* value);     // the last entry fills the hole
    RValue* FindMax() { return ValueAt(Extreme(1)); }
    RValue* FindMin() { return ValueAt(Extreme(-1)); }
    // out (which must hold nothing) becomes the number 0, then takes the value
    // of the highest (lowest) priority, whose entry is removed.
    void DeleteMax(RValue* out) { DeleteExtreme(1, out); }
    void DeleteMin(RValue* out) { DeleteExtreme(-1, out); }
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    void Clear(); // releases both arrays and frees them
    void Assign(const CDS_Priority* source);

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t count = 0;
    int32_t capacity = 0; // of both arrays, which change in step
    RValue* values = nullptr;
    RValue* priorities = nullptr;
    DS_GCProxy* proxy = nullptr;

private:
    RValue* ValueAt(int32_t slot) { return slot >= 0 ? &values[slot] : nullptr; }
    bool Reserve(int64_t slots);
    int32_t Find(const RValue* value) const;
    // The slot of the highest (sign 1) or lowest (sign -1) priority, -1 when empty.
    int32_t Extreme(int sign) const;
    void RemoveAt(int32_t slot);
    void DeleteExtreme(int sign, RValue* out);
};
