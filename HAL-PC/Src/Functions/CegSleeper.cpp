#include "CegSleeper.h"

#include "WindowsServices.h"

namespace VHQ {

void CegSleeper::sleep(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace VHQ
