//===- host/DeclaredWrappers.h - Wrappers of the component kinds not yet used -*- C++ -*-===//
// Named so the host and add-ons agree on them; none has a constructor, so none can be built
// until its component kind gets one.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/components/DeclaredComponents.h"
#include "kiv/host/GComponentWrapper.h"

class iInputDevice : public GComponentWrapper<gciInputDevice> {};
class iFontManager : public GComponentWrapper<gciFontManager> {};
class iFont : public GComponentWrapper<gciFont> {};
class iSprite : public GComponentWrapper<gciSprite> {};
class iRasterMap : public GComponentWrapper<gciRasterMap> {};
class iBitmap : public GComponentWrapper<gciBitmap> {};
class iRectangle : public GComponentWrapper<gciRectangle> {};
class iCircle : public GComponentWrapper<gciCircle> {};
class iLine : public GComponentWrapper<gciLine> {};
class iPoint : public GComponentWrapper<gciPoint> {};
class iSceneGraph : public GComponentWrapper<gciSceneGraph> {};
