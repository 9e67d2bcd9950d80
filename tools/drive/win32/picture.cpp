// PNG files on Windows, with the Windows Imaging Component: no library to
// carry beside the driver.
#include "core/picture.h"

#include <windows.h>
#include <wincodec.h>

#include <sstream>

namespace drive {
namespace {

// A COM object, released when it goes.
template <typename T> class Com {
public:
    Com() = default;
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    ~Com()
    {
        if (object_) object_->Release();
    }
    T *operator->() const { return object_; }
    T **put() { return &object_; }
    T *get() const { return object_; }

private:
    T *object_ = nullptr;
};

// COM, started once on each thread that reads or writes a picture: its
// callers need not know that WIC wants it.
HRESULT imaging_factory(Com<IWICImagingFactory> &factory)
{
    thread_local const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Another mode chosen on this thread first still lets COM be used.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return com;
    return CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                            reinterpret_cast<void **>(factory.put()));
}

std::string hresult_text(HRESULT hr)
{
    std::ostringstream text;
    text << "HRESULT 0x" << std::hex << static_cast<unsigned long>(hr);
    return text.str();
}

}  // namespace

std::optional<Image> read_picture(const std::filesystem::path &path, std::string *error)
{
    Com<IWICImagingFactory> factory;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    HRESULT hr = imaging_factory(factory);
    if (SUCCEEDED(hr))
        hr = factory->CreateDecoderFromFilename(path.wstring().c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, decoder.put());
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.put());
    if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(converter.put());
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    UINT width = 0, height = 0;
    if (SUCCEEDED(hr)) hr = converter->GetSize(&width, &height);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    if (SUCCEEDED(hr)) hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba.size()), rgba.data());
    if (FAILED(hr)) {
        if (error) *error = "WIC cannot decode it (" + hresult_text(hr) + ")";
        return std::nullopt;
    }
    Image image{static_cast<int>(width), static_cast<int>(height), {}};
    image.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i + 3] != 255) {
            if (error) *error = "pixel " + std::to_string(i / 4) + " is not opaque";
            return std::nullopt;
        }
        image.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return image;
}

bool write_picture(const Image &image, const std::filesystem::path &path)
{
    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    const auto width = static_cast<UINT>(image.width), height = static_cast<UINT>(image.height);
    HRESULT hr = imaging_factory(factory);
    if (SUCCEEDED(hr)) hr = factory->CreateStream(stream.put());
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.wstring().c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.put(), nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    // The encoder may offer another format; only this one is written here.
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat24bppBGR) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    std::vector<std::uint8_t> bgr;
    bgr.reserve(image.pixels.size() * 3);
    for (Rgb c : image.pixels) bgr.insert(bgr.end(), {c.b, c.g, c.r});
    if (SUCCEEDED(hr)) hr = frame->WritePixels(height, width * 3, static_cast<UINT>(bgr.size()), bgr.data());
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return SUCCEEDED(hr);
}

}  // namespace drive
