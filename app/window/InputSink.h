#pragma once
// Where an input adapter of the window sends what QML forwards: the device the input goes to, a
// note of each input and whether it reached something, and a request to read every view model
// again (after a change the view models' revisions do not show). DeviceModel is the one for the
// window; the adapters beside it know only this.

namespace talver {

class Device;

class InputSink {
  public:
    // The device shown; nullptr when there is none and the input goes nowhere.
    virtual Device* GetDevice() const = 0;
    // Records one input and returns `reached`.
    virtual bool Note(bool reached) = 0;
    virtual void Invalidate() = 0;

  protected:
    ~InputSink() = default;
};

}  // namespace talver
