/*
 * Copies parameter values, looked up by id, into the plain structs that drawing reads.
 * readFrameLook calls the other three readers and adds the settings that belong to the frame as a
 * whole. No state is kept between calls, so each result depends only on the values passed in.
 */
#include "effect/look_reading.h"

#include "track/parameters.h"

FrameColors readColors(const mire::ParameterValues& values) {
    // Filled by position: the order must stay face, body, line.
    return {clampAlpha(values.readColor(pFaceColor)), clampAlpha(values.readColor(pBodyColor)),
            clampAlpha(values.readColor(pLineColor))};
}

CompositeLook readLook(const mire::ParameterValues& values) {
    // A new field needs its own line here, or its parameter never reaches the drawing.
    CompositeLook look;
    look.style = values.option<BoxStyle>(pStyle);
    look.shape = values.option<FrameShape>(pFrameShape);
    look.fit = values.option<ShapeFit>(pShapeFit);
    look.background = values.option<Background>(pBackground);
    look.labels = values.boolValue(pLabels);
    look.thickness = values.value(pThickness);
    look.padding = values.value(pPadding);
    look.labelSize = values.value(pLabelSize);
    look.dimAmount = values.value(pDimAmount);
    look.boxFill = values.value(pBoxFill);
    look.censor = values.option<CensorMode>(pCensor);
    look.censorType = values.option<CensorType>(pCensorType);
    look.cornerRound = values.value(pCornerRound);
    return look;
}

LineLook readLineLook(const mire::ParameterValues& values) {
    LineLook look;
    // The same parameter and clamp as the third colour in readColors, so the two agree.
    look.color = clampAlpha(values.readColor(pLineColor));
    look.opacity = values.value(pLineOpacity);
    look.dashed = values.boolValue(pDashedStream);
    look.speed = values.value(pStreamSpeed);
    look.dashLength = values.value(pDashLength);
    return look;
}

FrameLook readFrameLook(const mire::ParameterValues& values) {
    FrameLook look;
    look.composite = readLook(values);
    look.colors = readColors(values);
    look.line = readLineLook(values);
    look.lines = values.option<LineLayout>(pLines);
    look.link = values.option<LinkFilter>(pLink);
    // Read through optionValue, without naming an enum type as the options above do.
    look.lineBundle = values.optionValue(pLineBundle);
    look.lineWidth = values.value(pLineWidth);
    look.pixelSnap = values.boolValue(pPixelSnap);
    // Sentinex::ProcessOpenGL also passes this to frameValuesFor.
    look.censorAmount = values.value(pCensorAmount);
    return look;
}
