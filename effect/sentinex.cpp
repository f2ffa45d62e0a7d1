#include "effect/sentinex.h"

#include "render/build_program.h"
#include "render/shader_sources.h"

Sentinex::Sentinex() {
    worker.start();
    tracker.nextTargetId = 1;
    declareParameters();
    setGroup("");
}

Sentinex::~Sentinex() {
    tracker.targets.clear();
    worker.shutdown();
}

void Sentinex::declareParameters() {
    setGroup("Detect");
    pTarget = addOption(TargetKinds::Faces);
    pDetectSize = addOption(DetectSize::Width720);
    pSensitivity = addFloat("Sensitivity", 0.5f, 0.0f, 1.0f);
    pMinFaceSize = addFloat("Min Face Size", 0.15f, 0.0f, 1.0f);
    pMaxTargets = addInt("Max Targets", 32.0f, 1.0f, static_cast<float>(maxShownBoxes));
    pSmoothing = addFloat("Smoothing", 0.35f, 0.0f, 1.0f);
    pHold = addFloat("Hold", 0.3f, 0.0f, 1.0f);
    pDetectRate = addFloat("Detect Rate", 30.0f, 2.0f, 60.0f);
    pPrediction = addFloat("Prediction", 0.7f, 0.0f, 1.0f);
    pPixelSnap = addBool("Pixel Snap", true);

    setGroup("Look");
    pStyle = addOption(BoxStyle::Box);
    pFrameShape = addOption(FrameShape::Rectangle);
    pShapeFit = addOption(ShapeFit::KeepRatio);
    pCornerRound = addFloat("Corner Round", 0.0f, 0.0f, 1.0f);
    pThickness = addFloat("Thickness", 2.0f, 0.5f, 12.0f);
    pPadding = addFloat("Padding", 0.0f, -40.0f, 120.0f);
    pBoxFill = addFloat("Box Fill", 0.0f, 0.0f, 1.0f);
    pLabels = addBool("Labels", true);
    pLabelSize = addFloat("Label Size", 1.0f, 0.4f, 4.0f);

    setGroup("Censor");
    pCensor = addOption(CensorMode::Off);
    pCensorType = addOption(CensorType::Pixelate);
    pCensorAmount = addFloat("Censor Amount", 0.35f, 0.0f, 1.0f);

    setGroup("Background");
    pBackground = addOption(Background::Full);
    pDimAmount = addFloat("Dim Amount", 0.25f, 0.0f, 1.0f);

    setGroup("Lines");
    pLines = addOption(LineLayout::Web);
    pLineBundle = addInt("Line Bundle", 3.0f, 1.0f, 8.0f);
    pLineWidth = addFloat("Line Width", 1.5f, 0.5f, 8.0f);
    pDashedStream = addBool("Dashed Stream", true);
    pStreamSpeed = addFloat("Stream Speed", 1.0f, -4.0f, 4.0f);
    pDashLength = addFloat("Dash Length", 10.0f, 2.0f, 60.0f);
    pLineOpacity = addFloat("Line Opacity", 0.85f, 0.0f, 1.0f);
    pLink = addOption(LinkFilter::SameType);

    setGroup("Colors");
    pFaceColor = addColor("Face Color", 1.0f, 0.85f, 0.0f, 1.0f);
    pBodyColor = addColor("Body Color", 0.2f, 0.95f, 0.85f, 1.0f);
    pLineColor = addColor("Line Color", 1.0f, 1.0f, 1.0f, 1.0f);
}

FFResult Sentinex::InitGL(const FFGLViewportStruct* viewport) { return initialiseGL(viewport, effectProgramTexts); }

FFResult Sentinex::initialiseGL(const FFGLViewportStruct* viewport, const ProgramTexts& texts) {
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
    copyProgram.FreeGLResources();
    releaseFrameDrawing(drawing);
    ffglex::releaseScreenQuad(screenQuad);
    releaseCapture(capture);
    return FF_SUCCESS;
}

bool Sentinex::readInput(const ProcessOpenGLStruct* data, InputTexture& input) const {
    if (!data || data->numInputTextures == 0 || !data->inputTextures || !data->inputTextures[0] ||
        data->inputTextures[0]->Handle == 0 || !glIsTexture(data->inputTextures[0]->Handle))
        return false;
    const FFGLTextureStruct& t = *data->inputTextures[0];
    input.handle = t.Handle;
    input.width = t.Width;
    input.height = t.Height;
    input.maxU = t.HardwareWidth ? static_cast<float>(t.Width) / static_cast<float>(t.HardwareWidth) : 1.0f;
    input.maxV = t.HardwareHeight ? static_cast<float>(t.Height) / static_cast<float>(t.HardwareHeight) : 1.0f;
    return true;
}

FrameColors Sentinex::readColors() const {
    return {clampAlpha(readColor(pFaceColor)), clampAlpha(readColor(pBodyColor)), clampAlpha(readColor(pLineColor))};
}

CompositeLook Sentinex::readLook() const {
    return {option<BoxStyle>(pStyle),       option<FrameShape>(pFrameShape), option<ShapeFit>(pShapeFit),
            option<Background>(pBackground), boolValue(pLabels),             value(pThickness),
            value(pPadding),                 value(pLabelSize),              value(pDimAmount),
            value(pBoxFill),                 option<CensorMode>(pCensor),    option<CensorType>(pCensorType),
            value(pCornerRound)};
}

CaptureSettings Sentinex::captureSettings() const {
    return {detectWidth(option<DetectSize>(pDetectSize)), value(pDetectRate), value(pMinFaceSize), value(pSensitivity)};
}

// Collects a published batch, if any, and matches it against the targets. Without a batch no
// target records a miss.
void Sentinex::takeDetections() {
    std::vector<Detection> batch;
    if (worker.collectResults(batch))
        associate(tracker, filterByTarget(batch, option<TargetKinds>(pTarget)), capture.detectionTime, value(pHold));
}

LineLook Sentinex::readLineLook(const FrameColors& colors) const {
    LineLook look;
    look.color = colors.line;
    look.opacity = value(pLineOpacity);
    look.dashed = boolValue(pDashedStream);
    look.speed = value(pStreamSpeed);
    look.dashLength = value(pDashLength);
    return look;
}

FrameLook Sentinex::frameLook() const {
    FrameLook look;
    look.composite = readLook();
    look.colors = readColors();
    look.line = readLineLook(look.colors);
    look.lines = option<LineLayout>(pLines);
    look.link = option<LinkFilter>(pLink);
    look.lineBundle = optionValue(pLineBundle);
    look.lineWidth = value(pLineWidth);
    look.pixelSnap = boolValue(pPixelSnap);
    look.censorAmount = value(pCensorAmount);
    return look;
}

FFResult Sentinex::ProcessOpenGL(ProcessOpenGLStruct* data) {
    InputTexture input;
    // A viewport the GL cannot take gets no work at all: drawing would leave an error or a
    // clamped viewport for the host.
    if (!readInput(data, input) || !viewportDrawable(hostViewport, glLimits))
        return FF_FAIL;
    ++frameCount;
    advanceClock();
    const FrameLook look = frameLook();
    const FrameValues frame = frameValuesFor(input, hostViewport, look.censorAmount);
    captureAndSubmit(capture, worker, captureSettings(), frame, time, frameCount, data->HostFBO, hostViewport,
                     copyProgram, screenQuad);
    takeDetections();
    updateTargets(tracker.targets, time, deltaTime, value(pSmoothing), value(pPrediction));
    shown = displayList(tracker.targets, optionValue(pMaxTargets));
    drawFrame(drawing, screenQuad, shown, look, frame, static_cast<float>(time), {data->HostFBO, hostViewport});
    return FF_SUCCESS;
}
