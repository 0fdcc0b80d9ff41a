// The X, font and JACK libraries that JUCE loads keep memory until the process ends; only
// the errors of the code under test are wanted here.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
