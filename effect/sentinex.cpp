/*
 * Turns each host frame into a drawing of tracked targets over the input picture. ProcessOpenGL
 * passes the input to the capture step, which feeds the worker, then matches any finished
 * detections to the targets, updates them and draws the selected ones. Detection runs on its own
 * thread, so a batch can describe an earlier frame than the one being drawn. The constructor needs
 * no GL; InitGL must succeed before frames are processed.
 */
#include "effect/sentinex.h"

#include "effect/look_reading.h"
#include "render/build_program.h"
#include "render/shader_sources.h"
#include "track/parameters.h"

Sentinex::Sentinex() {
    worker.start();
    tracker.nextTargetId = 1;
    declareParameters();
    setGroup("");
}

Sentinex::~Sentinex() {
    tracker.targets.clear();
    // Joins the thread before any member is destroyed, waiting for a request in progress; the
    // Worker destructor's own call then finds nothing to join.
    worker.shutdown();
}

// Declares track/parameter_list.inc in its order, so the ids are the ParameterId values.
void Sentinex::declareParameters() {
// The expansions ignore Id: a parameter gets its number purely from the order of these calls.
#define PARAMETER_GROUP(label) setGroup(label);
#define PARAMETER_FLOAT(Id, name, def, min, max) addFloat(name, def, min, max);
#define PARAMETER_INT(Id, name, def, min, max) \
    addInt(name, static_cast<float>(def), static_cast<float>(min), static_cast<float>(max));
#define PARAMETER_BOOL(Id, name, def) addBool(name, def);
// Only the enumerator is passed, so addOption has to learn the option from its type.
#define PARAMETER_OPTION(Id, Enum, def) addOption(Enum::def);
#define PARAMETER_COLOR(Id, name, r, g, b, a) addColor(name, r, g, b, a);
#include "track/parameter_list.inc"
}

FFResult Sentinex::InitGL(const FFGLViewportStruct* viewport) { return initialiseGL(viewport, effectProgramTexts); }

FFResult Sentinex::initialiseGL(const FFGLViewportStruct* viewport, const ProgramTexts& texts) {
    // Stops at the first failure, and DeInitGL then releases whatever was built before it.
    if (!viewport || !buildProgram(copyProgram, texts.copy) || !initialiseFrameDrawing(drawing, texts) ||
        !ffglex::initialiseScreenQuad(screenQuad)) {
        DeInitGL();
        return FF_FAIL;
    }
    glGenBuffers(1, &capture.readbackBuffer);
    hostViewport = *viewport;
    glLimits = queryGLLimits();
    return FF_SUCCESS;
}

FFResult Sentinex::DeInitGL() {
    // Also runs after a partial initialisation, so each release here must accept objects that were
    // never created.
    copyProgram.FreeGLResources();
    releaseFrameDrawing(drawing);
    ffglex::releaseScreenQuad(screenQuad);
    releaseCapture(capture);
    return FF_SUCCESS;
}

bool Sentinex::readInput(const ProcessOpenGLStruct* data, InputTexture& input) const {
    // Each pointer is tested before it is followed, and GL is asked about the handle only once it
    // is known to be nonzero.
    if (!data || data->numInputTextures == 0 || !data->inputTextures || !data->inputTextures[0] ||
        data->inputTextures[0]->Handle == 0 || !glIsTexture(data->inputTextures[0]->Handle))
        return false;
    const FFGLTextureStruct& t = *data->inputTextures[0];
    input.handle = t.Handle;
    input.width = t.Width;
    input.height = t.Height;
    // The picture may fill only part of its texture: 1920 of 2048 texels gives maxU 0.9375. A
    // hardware size of zero counts as a full texture instead of dividing by zero.
    input.maxU = t.HardwareWidth ? static_cast<float>(t.Width) / static_cast<float>(t.HardwareWidth) : 1.0f;
    input.maxV = t.HardwareHeight ? static_cast<float>(t.Height) / static_cast<float>(t.HardwareHeight) : 1.0f;
    return true;
}

CaptureSettings Sentinex::captureSettings() const {
    return {detectWidth(option<DetectSize>(pDetectSize)), value(pDetectRate), value(pMinFaceSize), value(pSensitivity)};
}

// Collects a published batch, if any, and matches it against the targets. Without a batch no
// target records a miss.
void Sentinex::takeDetections() {
    std::vector<Detection> batch;
    // A published but empty list still reaches associate. The batch may be older than this frame,
    // so capture.detectionTime is passed rather than the current time.
    if (worker.collectResults(batch))
        associate(tracker, filterByTarget(batch, option<TargetKinds>(pTarget)), capture.detectionTime, value(pHold));
}

FrameLook Sentinex::frameLook() const { return readFrameLook(parameterValues()); }

FFResult Sentinex::ProcessOpenGL(ProcessOpenGLStruct* data) {
    InputTexture input;
    // A viewport the GL cannot take gets no work at all: drawing would leave an error or a
    // clamped viewport for the host.
    if (!readInput(data, input) || !viewportDrawable(hostViewport, glLimits))
        return FF_FAIL;
    // Counts accepted frames only; rejected ones have already returned.
    ++frameCount;
    // Must come before time and deltaTime are used below.
    advanceClock();
    const FrameLook look = frameLook();
    const FrameValues frame = frameValuesFor(input, hostViewport, look.censorAmount);
    captureAndSubmit(capture, worker, {captureSettings(), frame, time, frameCount}, copyProgram, screenQuad);
    takeDetections();
    updateTargets(tracker.targets, time, deltaTime, value(pSmoothing), value(pPrediction));
    // Holds pointers to targets, so it is rebuilt after the last step that changes them;
    // tracker.targets must not change again before drawFrame.
    shown = displayList(tracker.targets, optionValue(pMaxTargets));
    const FrameOutput output{ffglex::FramebufferName(data->HostFBO), hostViewport};
    drawFrame(drawing, screenQuad, shown, look, frame, static_cast<float>(time), output);
    return FF_SUCCESS;
}
