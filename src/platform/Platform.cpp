#include "Platform.h"

Platform& Platform::Current() {
    static Platform current;
    return current;
}
