#pragma once

namespace CweOSVersion {

// Whether this is the workstation edition of Windows 6.0. Every call traces the version.
bool isVista();

}  // namespace CweOSVersion
