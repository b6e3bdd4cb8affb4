// What the capture tests read back from the tool's filter graph.
#pragma once

#include <string>
#include <vector>

#include "capture/capture_graph.h"

// The names of the filters the tool's graph holds, in the graph's own order.
inline std::vector<std::string> graphFilterNames() {
  std::vector<std::string> names;
  IEnumFilters* filters = nullptr;
  if (!captureGraph.graph || captureGraph.graph->EnumFilters(&filters) != S_OK) return names;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    if (filter->QueryFilterInfo(&info) >= 0) {
      std::string name;
      for (const WCHAR* c = info.achName; *c; ++c) name.push_back(static_cast<char>(*c));
      names.push_back(name);
      if (info.pGraph) info.pGraph->Release();
    }
    filter->Release();
  }
  filters->Release();
  return names;
}
