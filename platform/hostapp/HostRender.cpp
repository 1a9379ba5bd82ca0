/*
 * Renders each frame of the first opened image set through the algorithm's controller and saves it
 * as PNG. The view gets its size and data first, then the controller is attached to the display
 * and initialised, and only then does the loop move the focus from frame to frame. Files are added
 * to the caller's list as they are written, so after a failure it still names the earlier ones.
 */
#include "platform/hostapp/HostRender.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/core/Filesystem.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/ProjectionShaderRepository.h"
#include "platform/hostapp/HostRun.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ui/AlgorithmController.h"
#include "platform/ui/DisplayWidgetMulti.h"

#include <QImage>

#include <filesystem>
#include <memory>

namespace Revududu
{
namespace
{
std::string framePath(const std::string& path, int frame, int frames)
{
    if (frames == 1)
        return path;
    const std::filesystem::path p(path);
    // Frames count from 0: with several frames, "out/a.png" becomes "out/a-0.png", "out/a-1.png"
    // and so on.
    return (p.parent_path() / (p.stem().string() + "-" + std::to_string(frame) + p.extension().string())).string();
}
}    // namespace

std::optional<std::string> renderAlgorithm(HostRun& run, const std::string& path, std::vector<std::string>& written)
{
    if (!run.algorithm())
        return "--render shows what an algorithm of --run made, and none ran";
    SharedImageSet* images = nullptr;
    // Stops at the first image set; later ones are not shown.
    for (std::size_t i = 0; i < run.data().size() && !images; ++i)
        images = dynamic_cast<SharedImageSet*>(run.data()[i]);
    if (!images || images->size() == 0 || !images->get(0)->mem())
        return "--render needs an opened image set to show";

    ProjectionShaderRepository::announce();
    const ImageDescriptor frame = images->get(0)->descriptor();
    DisplayWidgetMulti display;
    InteractiveView& view = *display.view2D();
    // The size comes from frame 0 and is kept for the frames that follow.
    view.setSize(frame.width, frame.height);
    dynamic_cast<GlSliceView&>(view.glView()).slice().setData({{images, nullptr}});

    std::unique_ptr<AlgorithmController> controller(FactoryRegistry::get().createAlgorithmController(run.algorithm()));
    if (!controller)
        return "no controller is offered for the algorithm";
    controller->setDisplayWidget(&display);
    controller->init();

    std::optional<std::string> failure;
    // The focus belongs to the opened data, so it is put back after the loop. A failed frame
    // leaves the loop with break, not return, and so gets there too.
    const int previousFocus = images->selection().focus();
    for (int f = 0; f < images->size() && !failure; ++f)
    {
        images->setFocus(f);
        const std::optional<ProjectionCanvas> picture = view.render();
        if (!picture)
        {
            failure = "frame " + std::to_string(f) + " cannot be rendered";
            break;
        }
        const std::vector<std::uint8_t> rgba = picture->rgba8();
        // QImage does not copy this buffer, so the pixels must live until the save is done. A row
        // takes width times 4 bytes.
        const QImage image(rgba.data(), picture->width(), picture->height(), picture->width() * 4,
                           QImage::Format_RGBA8888);
        const std::string file = framePath(path, f, images->size());
        if (!image.save(QString::fromStdString(file), "PNG"))
            failure = "cannot write " + file;
        else
            written.push_back(file);
    }
    images->setFocus(previousFocus);
    // The controller goes before the algorithm and the data it shows.
    controller.reset();
    Filesystem::pauseWhenAsked("RIVIZED_RENDER_PAUSE_SECONDS");
    return failure;
}
}    // namespace Revududu
