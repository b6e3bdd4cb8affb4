// The enumerators of pins, filters and media types. All three follow the SDK's rules:
// Next(n) gives S_OK only when it fetched n items, S_FALSE for fewer; Skip(n) S_FALSE
// when fewer than n remained; a filter enumerator whose graph has changed since it
// was made or reset answers VFW_E_ENUM_OUT_OF_SYNC until Reset.
#pragma once

#include <vector>

#include "dshow/calls.h"
#include "dshow/media_type.h"

namespace quorvel::dshow {

class Filter;
class FilterGraph;
class Pin;

class PinEnumerator final : public com::Implements<IEnumPins> {
 public:
  // Holds the filter and each pin while it lives.
  PinEnumerator(Filter* filter, const std::vector<Pin*>& pins, std::size_t position = 0);
  HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) override;

 private:
  void* findInterface(REFIID iid) override;
  void teardown() override;
  Filter* filter_;
  std::vector<Pin*> pins_;
  std::size_t position_;
};

class FilterEnumerator final : public com::Implements<IEnumFilters> {
 public:
  // Holds the graph while it lives; reads the graph's list as it is at each call.
  explicit FilterEnumerator(FilterGraph* graph);
  HRESULT STDMETHODCALLTYPE Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG cFilters) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** ppEnum) override;

 private:
  void* findInterface(REFIID iid) override;
  void teardown() override;
  FilterGraph* graph_;
  std::size_t position_ = 0;
  unsigned long version_;
};

class MediaTypeEnumerator final : public com::Implements<IEnumMediaTypes> {
 public:
  explicit MediaTypeEnumerator(std::vector<MediaType> types, std::size_t position = 0);
  HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) override;

 private:
  void* findInterface(REFIID iid) override;
  void teardown() override { std::vector<MediaType>().swap(types_); }
  std::vector<MediaType> types_;
  std::size_t position_;
};

}  // namespace quorvel::dshow
