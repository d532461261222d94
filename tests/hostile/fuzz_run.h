// Seeded mutation runs over the readers of outside bytes.
//
// Cases run in forked children: a child reads case after case until its
// cases are done or a read ends the process. The parent watches each case's
// clock through shared memory. A case fails the run when its child is ended
// by a signal or a sanitizer, exits with a code the target does not allow,
// or reads longer than its bound; the sanitizers also cap single
// allocations (see fuzz_run.cpp), and children that leave through exit get
// LeakSanitizer's check. A failing input is saved for the report, to be
// minimised and kept under tests/fixtures/hostile/<target>/, where every
// run reads it again.
#pragma once

#include "mutate.h"

#include <string>
#include <vector>

struct FuzzTarget {
    const char* name;                        // also the fixture folder's name
    std::vector<MutatedBytes> (*seeds)();    // unharmed inputs, built in the parent
    void (*read)(const MutatedBytes& input); // reads one input in the child
    // A read may end the process (through Fuzz_End or the runner's end-process
    // hook): exit code 0 or 1 is then a clean end of its case.
    bool mayEndProcess = false;
    void (*setUp)() = nullptr;               // once in each child, before its first case
    void (*tearDown)() = nullptr;            // once in each child, after its last case
    void (*repair)(MutatedBytes& input, std::mt19937& random) = nullptr; // after each mutation
};

struct FuzzBounds {
    int cases;          // at most this many
    double seconds;     // no new case after this long
    double caseSeconds; // a case reading longer is a hang
    int leakCheckEvery; // every n-th child leaves through exit, with the leak check
};

// The short run of the default test command and the long one of the slow label.
constexpr FuzzBounds kFuzzShort{250, 8.0, 10.0, 2};
constexpr FuzzBounds kFuzzLong{20000, 180.0, 30.0, 8};

// Runs mutations of the target's seeds (case i from seed + i). Answers the
// case after the last that ran; failures are reported to the test. The
// environment's HOSTILE_CASES=first[-last] runs only that slice.
int Fuzz_Run(const FuzzTarget& target, uint32_t seed, const FuzzBounds& bounds);

// Reads each given input as it stands (unharmed seeds, kept reproducers),
// every one of them: only the bounds' case time and leak checks apply.
void Fuzz_ReadEach(const FuzzTarget& target, const std::vector<MutatedBytes>& inputs, const FuzzBounds& bounds);

// The kept reproducers of a target: every file of tests/fixtures/hostile/<name>/.
std::vector<MutatedBytes> Fuzz_Fixtures(const char* name);

// A clean console while many damaged inputs are refused: the consoles and
// the error reporter are kept quiet in the child.
void Fuzz_Quiet();

// Ends a child from inside a read (also installed as the runner's
// end-process hook): through exit with the leak check in the children that
// run it, else at once.
[[noreturn]] void Fuzz_End(int code);
