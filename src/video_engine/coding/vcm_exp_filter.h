// Exponential smoothing filter shared by the frame dropper and the
// loss-protection logic, with an optional upper cap.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_EXP_FILTER_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_EXP_FILTER_H

namespace vme_engine {

class VCMExpFilter {
public:
    static constexpr float kUnset = -1.0f;
    static constexpr float kNoMax = -1.0f;

    explicit VCMExpFilter(float alpha, float max = kNoMax) : alpha_(alpha), value_(kUnset), max_(max) {}
    virtual ~VCMExpFilter() = default;

    // New alpha, value unset; the cap stays.
    void Reset(float alpha);
    // First sample sets the value; later ones blend with alpha^exponent.
    float Apply(float exponent, float sample);
    void SetAlpha(float alpha)
    {
        alpha_ = alpha;
    }
    float Value() const
    {
        return value_;
    }

private:
    float alpha_;
    float value_;
    float max_;
};

}  // namespace vme_engine

#endif
