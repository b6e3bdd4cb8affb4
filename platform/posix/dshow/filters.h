// The filters the graph and the capture graph builder put in by themselves, beside
// the ones COM creates by class (factories.h). Each returns a new filter with one
// reference, the caller's.
#pragma once

namespace quorvel::dshow {

class Filter;
class VideoRenderer;

Filter* newColourConverter();
Filter* newSmartTee();
VideoRenderer* newVideoRenderer();

}  // namespace quorvel::dshow
