#pragma once

namespace tarn {

// The busy pointer for as long as the guard lives. The destructor puts the normal pointer
// back on every way out of the scope, an exception included, so the program never stays busy.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace tarn
