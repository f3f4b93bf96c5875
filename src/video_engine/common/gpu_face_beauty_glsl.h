// The skin-smoothing computation shared by every face-beauty shader (the GL
// camera chain's fragment pass and the device library's render and compute
// functions), as GLSL text valid in GLSL ES 1.00 and 3.x. The including
// shader defines, ahead of it, how its inputs are sampled:
//   highp float sampleLuma(highp vec2 coordinate);      // Y, 0..1
//   highp vec2 sampleChroma(highp vec2 coordinate);     // (Cb, Cr), 0..1
//   highp float sampleSkinMap(highp vec2 chroma);       // the skin map at (Cb, Cr)
// and calls faceBeautyLuma with the blur step (two texels), the four
// parameters and the brightness.
//
// Luma only: a blur of 29 weights on the diagonals, a high pass sharpened
// by five hard-light passes, a smoothed value blended by screen, lighten and
// soft light, then mixed back with the original by the skin weight: the
// skin map looked up with the chroma of the pixel and its 24 neighbours (a
// fixed 1920 x 1080 texel step). A macro of string literals, so that each
// shader text stays one array made at compile time.
#ifndef DODADA_VIDEO_ENGINE_COMMON_GPU_FACE_BEAUTY_GLSL_H
#define DODADA_VIDEO_ENGINE_COMMON_GPU_FACE_BEAUTY_GLSL_H

#define DODADA_FACE_BEAUTY_SMOOTHING_GLSL \
    "const highp float mWidth = 1920.0;\n" \
    "const highp float mHeight = 1080.0;\n" \
    "highp float hardLight(highp float color)\n" \
    "{\n" \
    "    if (color <= 0.5) {\n" \
    "        color = color * color * 2.0;\n" \
    "    } else {\n" \
    "        color = 1.0 - ((1.0 - color) * (1.0 - color) * 2.0);\n" \
    "    }\n" \
    "    return color;\n" \
    "}\n" \
    "highp float skinWeight(highp vec2 coordinate)\n" \
    "{\n" \
    "    return sampleSkinMap(sampleChroma(coordinate));\n" \
    "}\n" \
    "highp float BlurSkinCenter(highp vec2 textureCoordinate)\n" \
    "{\n" \
    "    highp float sampleColor = skinWeight(textureCoordinate);\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, 1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(0.0 / mWidth, 1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, 1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, 0.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, 0.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, -1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(0.0 / mWidth, -1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, -1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, 2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, 2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(0.0 / mWidth, 2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, 2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, 2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, -2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, -2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(0.0 / mWidth, -2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, -2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, -2.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, -1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, -1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, 1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, 1.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, 0.0 / mHeight));\n" \
    "    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, 0.0 / mHeight));\n" \
    "    sampleColor = sampleColor / 25.0;\n" \
    "    return sampleColor;\n" \
    "}\n" \
    "highp float faceBeautyLuma(highp vec2 textureCoordinate, highp vec2 singleStepOffset, highp vec4 params,\n" \
    "                           highp float brightness)\n" \
    "{\n" \
    "    highp vec2 blurCoordinates[8];\n" \
    "    highp float centralColor = sampleLuma(textureCoordinate);\n" \
    "    blurCoordinates[0] = textureCoordinate + singleStepOffset * vec2(-4.0, -4.0);\n" \
    "    blurCoordinates[1] = textureCoordinate + singleStepOffset * vec2(-4.0, 4.0);\n" \
    "    blurCoordinates[2] = textureCoordinate + singleStepOffset * vec2(4.0, -4.0);\n" \
    "    blurCoordinates[3] = textureCoordinate + singleStepOffset * vec2(4.0, 4.0);\n" \
    "    blurCoordinates[4] = textureCoordinate + singleStepOffset * vec2(-2.0, 2.0);\n" \
    "    blurCoordinates[5] = textureCoordinate + singleStepOffset * vec2(2.0, 2.0);\n" \
    "    blurCoordinates[6] = textureCoordinate + singleStepOffset * vec2(-2.0, -2.0);\n" \
    "    blurCoordinates[7] = textureCoordinate + singleStepOffset * vec2(2.0, -2.0);\n" \
    "    highp float sampleColor = centralColor * 9.0;\n" \
    "    sampleColor += sampleLuma(blurCoordinates[0]) * 2.0;\n" \
    "    sampleColor += sampleLuma(blurCoordinates[1]) * 2.0;\n" \
    "    sampleColor += sampleLuma(blurCoordinates[2]) * 2.0;\n" \
    "    sampleColor += sampleLuma(blurCoordinates[3]) * 2.0;\n" \
    "    sampleColor += sampleLuma(blurCoordinates[4]) * 3.0;\n" \
    "    sampleColor += sampleLuma(blurCoordinates[5]) * 3.0;\n" \
    "    sampleColor += sampleLuma(blurCoordinates[6]) * 3.0;\n" \
    "    sampleColor += sampleLuma(blurCoordinates[7]) * 3.0;\n" \
    "    sampleColor = sampleColor / 29.0;\n" \
    "    highp float highPass = centralColor - sampleColor + 0.5;\n" \
    "    for (int i = 0; i < 5; i++) {\n" \
    "        highPass = hardLight(highPass);\n" \
    "    }\n" \
    "    highp float alpha = pow(centralColor, params.r);\n" \
    "    highp float smoothColor = centralColor + (centralColor-highPass)*alpha*0.1;\n" \
    "    smoothColor = clamp(pow(smoothColor, params.g), 0.0, 1.0);\n" \
    "    highp float lvse = 1.0 - (1.0 - smoothColor) * (1.0 - centralColor);\n" \
    "    highp float bianliang = max(smoothColor, centralColor);\n" \
    "    highp float rouguang = 2.0 * centralColor * smoothColor + centralColor * centralColor - 2.0 * centralColor * centralColor * smoothColor;\n" \
    "    highp float result = mix(centralColor, lvse, alpha);\n" \
    "    result = mix(result, bianliang, alpha);\n" \
    "    result = mix(result, rouguang, params.b);\n" \
    "    result = result + brightness;\n" \
    "    highp float skin = BlurSkinCenter(textureCoordinate);\n" \
    "    return mix(centralColor, result, skin);\n" \
    "}\n"

#endif
