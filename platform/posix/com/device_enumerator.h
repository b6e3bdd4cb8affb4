// The system device enumerator and what it hands out: monikers over the scenario's
// cameras, and each camera's property bag.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/posix/devenum.h"
#include "quorvel/posix/oleauto.h"

namespace quorvel::com {

// CLSID_SystemDeviceEnum's factory.
HRESULT createSystemDeviceEnum(REFIID iid, void** object);

// One camera as the enumerator saw it when it was made.
struct Device {
  std::size_t index = 0;            // device order, what the capture filter is made from
  std::optional<std::string> name;  // none: its friendly name cannot be read
};
using DeviceList = std::shared_ptr<const std::vector<Device>>;

// Each comes with one reference, the caller's.
IEnumMoniker* newMonikerEnum(DeviceList devices, std::size_t position);
IMoniker* newDeviceMoniker(const Device& device);
IPropertyBag* newDevicePropertyBag(const Device& device);

}  // namespace quorvel::com
