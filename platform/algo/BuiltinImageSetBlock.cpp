/*
 * Stores an image set as its matrix, the images, and then modality, properties, elementwise
 * components and selection; readImageSet() takes them back in that order. An image is a
 * descriptor, a matrix, a byte count and the pixels. Both directions get the size from
 * pixelBytes(): the writer stores it, and the reader works it out again from the descriptor and
 * refuses the image if the two differ. The matrix functions also serve the geometry blocks.
 */
#include "platform/algo/BuiltinBlocks.h"

#include "platform/core/PropertiesBinary.h"
#include "platform/image/PixelType.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

namespace Revududu::BuiltinBlocks
{
namespace
{
/// Bytes of the elements of that layout; none when a size is negative or the product
/// overflows.
std::optional<std::uint64_t> pixelBytes(const ImageDescriptor& d)
{
    // A size of -1 would be cast to 2^64 - 1 below, and beside a size of 0 the product would still
    // pass as 0.
    if (d.width < 0 || d.height < 0 || d.slices < 0 || d.channels < 0)
        return std::nullopt;
    // For 2-byte pixels, 512 x 512 x 1 x 3 gives 2 * 512 * 512 * 3 = 1572864.
    std::uint64_t bytes = bytesPerElement(d.pixelType);
    for (int factor : {d.width, d.height, d.slices, d.channels})
        if (__builtin_mul_overflow(bytes, std::uint64_t(factor), &bytes))
            return std::nullopt;
    return bytes;
}

/// The pixels in the file's byte order, element by element as readImage() takes them back.
void writeElements(ByteWriter& out, const MemImage& mem, std::size_t bytes)
{
    if (bytes == 0)
        return;
    // Only the width of an element counts here, so floating-point pixels go out as unsigned
    // integers of the same size, bit for bit. readImage() has to switch over the same widths.
    switch (bytesPerElement(mem.descriptor().pixelType))
    {
    case 1: out.writeArray(static_cast<const std::uint8_t*>(mem.data()), bytes); break;
    case 2: out.writeArray(static_cast<const std::uint16_t*>(mem.data()), bytes / 2); break;
    case 4: out.writeArray(static_cast<const std::uint32_t*>(mem.data()), bytes / 4); break;
    default: out.writeArray(static_cast<const std::uint64_t*>(mem.data()), bytes / 8); break;
    }
}

// Takes 61 bytes: five 32-bit integers, three doubles of spacing, a flag and two more doubles. A
// new field also has to go into readDescriptor() and minImageBytes.
void writeDescriptor(ByteWriter& out, const ImageDescriptor& d)
{
    out.write(static_cast<std::int32_t>(d.pixelType));
    for (int size : {d.width, d.height, d.slices, d.channels})
        out.write(static_cast<std::int32_t>(size));
    out.writeArray(d.spacing.data(), 3);
    out.writeBool(d.isMetric);
    out.write(d.shift);
    out.write(d.scale);
}

ImageDescriptor readDescriptor(ByteReader& in)
{
    ImageDescriptor d;
    const auto pixelType = in.read<std::int32_t>();
    // An element size of 0 marks a pixel type that cannot be stored. Reading goes on, and
    // readImage() rejects the image once it sees the failure.
    if (bytesPerElement(static_cast<PixelType>(pixelType)) == 0)
        in.fail();
    d.pixelType = static_cast<PixelType>(pixelType);
    d.width = in.read<std::int32_t>();
    d.height = in.read<std::int32_t>();
    d.slices = in.read<std::int32_t>();
    d.channels = in.read<std::int32_t>();
    in.readArray(d.spacing.data(), 3);
    d.isMetric = in.readBool();
    d.shift = in.read<double>();
    d.scale = in.read<double>();
    return d;
}

std::shared_ptr<SharedImage> readImage(ByteReader& in)
{
    const ImageDescriptor descriptor = readDescriptor(in);
    const Eigen::Matrix4d matrix = readMatrix(in);
    const auto storedBytes = in.read<std::uint64_t>();
    const std::optional<std::uint64_t> expected = pixelBytes(descriptor);
    // All of this is settled before memory is allocated. A descriptor that asks for 1572864 bytes
    // is refused when only 1000 remain, even if the stored count agrees with it.
    if (in.failed() || !expected || *expected != storedBytes || storedBytes > in.remaining())
        return nullptr;
    std::shared_ptr<MemImage> mem = MemImage::create(descriptor);
    if (!mem)
        return nullptr;
    ByteReader pixels = in.take(storedBytes);
    if (storedBytes > 0)
    {
        switch (bytesPerElement(descriptor.pixelType))
        {
        case 1: pixels.readArray(static_cast<std::uint8_t*>(mem->data()), storedBytes); break;
        case 2: pixels.readArray(static_cast<std::uint16_t*>(mem->data()), storedBytes / 2); break;
        case 4: pixels.readArray(static_cast<std::uint32_t*>(mem->data()), storedBytes / 4); break;
        default: pixels.readArray(static_cast<std::uint64_t*>(mem->data()), storedBytes / 8); break;
        }
    }
    return std::make_shared<SharedImage>(std::move(mem), matrix);
}
}    // namespace

// Sixteen doubles, 128 bytes, in Eigen's default order, column by column.
void writeMatrix(ByteWriter& out, const Eigen::Matrix4d& matrix)
{
    out.writeArray(matrix.data(), 16);
}

Eigen::Matrix4d readMatrix(ByteReader& in)
{
    Eigen::Matrix4d matrix;
    in.readArray(matrix.data(), 16);
    return matrix;
}

std::string writeImageSet(const SharedImageSet& set, ByteWriter& out)
{
    // The set's own matrix counts while it holds no image.
    writeMatrix(out, set.Data::matrix());
    out.write(static_cast<std::uint32_t>(set.size()));
    for (int i = 0; i < set.size(); ++i)
    {
        const SharedImage& image = *set.get(i);
        // Has to come before mem(), as the pixels are stored from the memory copy alone.
        image.syncMem();
        const MemImage* mem = image.mem();
        const std::optional<std::uint64_t> bytes = mem ? pixelBytes(mem->descriptor()) : std::nullopt;
        // The count and any earlier images are already in the output by now, so a caller that gets
        // this text must discard what was written.
        if (!bytes)
            return fmt::format("image {} of \"{}\" has no memory copy to store", i, set.name());
        writeDescriptor(out, mem->descriptor());
        writeMatrix(out, image.matrix());
        out.write(*bytes);
        writeElements(out, *mem, std::size_t(*bytes));
    }
    out.write(static_cast<std::int32_t>(set.modality()));
    PropertiesBinary::write(out, set.properties());
    Properties elementwise;
    set.elementwiseComponents().configuration(&elementwise);
    PropertiesBinary::write(out, elementwise);
    const Selection selection = set.selection();
    out.write(static_cast<std::int32_t>(selection.focus()));
    out.write(static_cast<std::uint32_t>(selection.selectedIndices().size()));
    out.writeArray(selection.selectedIndices().data(), selection.selectedIndices().size());
    return "";
}

std::unique_ptr<SharedImageSet> readImageSet(ByteReader& in)
{
    auto set = std::make_unique<SharedImageSet>();
    set->Data::setMatrix(readMatrix(in));
    // The smallest image on file: descriptor, matrix and the byte count.
    constexpr std::size_t minImageBytes = 5 * 4 + 3 * 8 + 1 + 2 * 8 + 16 * 8 + 8;
    // The sum is 197 bytes: 61 for the descriptor, 128 for the matrix and 8 for the byte count. An
    // image without pixels takes exactly that.
    const std::optional<std::size_t> count = in.readCount(minImageBytes);
    for (std::size_t i = 0; count && i < *count; ++i)
    {
        std::shared_ptr<SharedImage> image = readImage(in);
        if (!image)
            return nullptr;
        set->add(std::move(image));
    }
    set->setModality(static_cast<Modality>(in.read<std::int32_t>()));
    std::optional<Properties> properties = PropertiesBinary::read(in);
    std::optional<Properties> elementwise = PropertiesBinary::read(in);
    const auto focus = in.read<std::int32_t>();
    std::vector<int> selected;
    if (const std::optional<std::size_t> n = in.readCount(4))
    {
        selected.resize(*n);
        in.readArray(selected.data(), *n);
    }
    // One check covers everything read after the images, and only then are the two optionals
    // dereferenced.
    if (in.failed() || !properties || !elementwise)
        return nullptr;
    set->properties() = std::move(*properties);
    set->elementwiseComponents().configure(&*elementwise);
    // Set after the images were added, since the selection refers to them by index.
    set->setSelection(Selection(std::move(selected), focus));
    return set;
}
}    // namespace Revududu::BuiltinBlocks
