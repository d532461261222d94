// The program's entry; everything lives in the modules. A program built
// with a game names its record's function in RUNNER_GAME_INFO.
#include "app/app.h"

#ifdef RUNNER_GAME_INFO
const CompiledGameInfo* RUNNER_GAME_INFO();
#endif

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer builds' programs track no dynamic TLS, whatever options the
// caller sets: the leak check's thread walk at exit reads this C library's
// dynamic TLS vector wrongly and crashes now and then (the programs load the
// GL and sound drivers, which carry TLS of their own).
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv)
{
#ifdef RUNNER_GAME_INFO
    return App_Main(argc, argv, RUNNER_GAME_INFO());
#else
    return App_Main(argc, argv, nullptr);
#endif
}
