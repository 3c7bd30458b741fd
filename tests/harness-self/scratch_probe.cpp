// Makes the process's scratch folder, as a test's first use does, prints its
// path and ends, which removes it; where none can be made, prints the reason
// on standard error and ends with status 2.
#include "support/scratch.h"

#include <exception>
#include <iostream>

int main()
{
    try {
        std::cout << ScratchRoot() << '\n';
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 2;
    }
    return 0;
}
