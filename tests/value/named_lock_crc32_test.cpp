#include "value/crc32.h"
#include "value/named_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Crc32, KnownValues)
{
    struct Case { const char* text; uint32_t crc; };
    const Case cases[] = {
        {"abc", 0xCADBBE3Du},           // complement of the usual 0x352441C2
        {"", 0xFFFFFFFFu},
        {"123456789", ~0xCBF43926u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRC32_String(c.text), c.crc) << c.text;
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Bytes("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Bytes("abc", -5), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Bytes("abc", 3), 0xCADBBE3Du);
    // Eight bytes at a time give the byte loop's value at every length and start.
    CRC32_InitTable();
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    uint8_t bytes[80];
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = uint8_t(i * 131u + 7u);
    for (int start = 0; start < 8; ++start)
        for (int length = 0; start + length <= int(sizeof bytes); ++length) {
            uint32_t crc = 0xFFFFFFFFu;
            for (int i = 0; i < length; ++i)
                crc = (crc >> 8) ^ table[(crc ^ bytes[start + i]) & 0xFF];
            ASSERT_EQ(CRC32_Bytes(bytes + start, length), crc) << start << " " << length;
            ASSERT_EQ(CRC32_Inline(bytes + start, size_t(length)), crc) << start << " " << length;
        }
    // The inline eight-byte word of the number keys.
    for (uint64_t word : {uint64_t(0), ~uint64_t(0), uint64_t(0x0123456789ABCDEF), uint64_t(0x4014000000000000)}) {
        uint8_t le[8];
        for (int i = 0; i < 8; ++i)
            le[i] = uint8_t(word >> (8 * i));
        EXPECT_EQ(CRC32_Word(word), CRC32_Bytes(le, 8)) << std::hex << word;
    }
}

TEST(NamedLock, ReentrantAndIndependent)
{
    NamedLock a, b;
    NamedLock_Create(&a, "A");
    NamedLock_Create(&b, "B");
    ASSERT_NE(a.mutex, b.mutex);
    EXPECT_TRUE(NamedLock_Enter(&a));
    EXPECT_TRUE(NamedLock_Enter(&a)); // the owner may enter again

    // Another thread can take B while A is held, but not A.
    std::atomic<bool> gotB{false}, triedA{false};
    std::thread t([&] {
        NamedLock_Enter(&b);
        gotB = true;
        NamedLock_Leave(&b);
        triedA = a.mutex->try_lock();
        if (triedA)
            a.mutex->unlock();
    });
    t.join();
    EXPECT_TRUE(gotB);
    EXPECT_FALSE(triedA);
    NamedLock_Leave(&a);
    NamedLock_Leave(&a);
    NamedLock_Destroy(&a);
    NamedLock_Destroy(&b);
    EXPECT_EQ(a.mutex, nullptr);
}
