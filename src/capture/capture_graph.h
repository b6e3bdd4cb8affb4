// The DirectShow graph that brings the camera's frames to the Sample Grabber and its
// live picture, under the colour key, into the video owner window. One graph for the
// whole run; a camera switch tears its filters down and builds them again.
#pragma once

#include "quorvel/dshow.h"

// Thirteen references, each either empty or owning one reference; the order is the
// order in which they are created.
struct CaptureGraph {
  ICreateDevEnum* deviceEnum;
  IEnumMoniker* cameraEnum;
  IGraphBuilder* graph;
  ICaptureGraphBuilder2* builder;
  IBaseFilter* captureFilter;
  IBaseFilter* nullRenderer;
  IBaseFilter* dvEncoder;
  IBaseFilter* dvDecoder;
  IBaseFilter* overlayMixer;
  IBaseFilter* grabberFilter;
  ISampleGrabber* grabber;
  IVideoWindow* videoWindow;
  IMediaControl* mediaControl;
};

extern CaptureGraph captureGraph;

int openGraph();
int buildGraph(HWND owner, int deviceIndex, DWORD colourKey, int x, int y, int width, int height, INT* frameWidth,
               INT* frameHeight);
int repositionVideo(HWND owner, int x, int y, int width, int height);
int queryFrameBytes(LONG* size);
int copyCurrentFrame(BYTE* buffer, LONG size);
void teardownGraph();
void closeGraph();

// Every object this subsystem creates: no outer object, in-process server or
// handler; `field` is emptied before the call, so a failure leaves it empty.
template <class Interface>
HRESULT createInstance(REFCLSID classId, REFIID interfaceId, Interface*& field) {
  field = nullptr;
  return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, interfaceId,
                          reinterpret_cast<void**>(&field));
}
