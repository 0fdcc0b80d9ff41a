#include "DisplayLossSave.h"
#include <cstdlib>
#include <iostream>
#include <X11/Xlib.h>

DisplayLossSave* DisplayLossSave::current = nullptr;

DisplayLossSave::DisplayLossSave (std::function<void()> saveToRun)
    : save (std::move (saveToRun))
{
    jassert (current == nullptr);
    current = this;
    previous = XSetIOErrorHandler (saveAndEnd);
}

DisplayLossSave::~DisplayLossSave()
{
    XSetIOErrorHandler (previous);
    current = nullptr;
}

int DisplayLossSave::saveAndEnd (_XDisplay*)
{
    // On the thread whose X call failed, the message thread: the state it saves is the one
    // its last tick left. Every later X call would fail, so nothing here shows anything.
    std::cerr << "Orlix: the connection to the display was lost; saving the state and the audio device setup before ending"
              << std::endl;

    if (current != nullptr)
        current->save();

    // Xlib would exit as soon as this returns, running static destructors while the rest of
    // the program still stands; the files are on disk, so nothing is left to do.
    std::_Exit (1);
}
