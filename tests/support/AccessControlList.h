#pragma once

#include <cstdint>
#include <string>

namespace Revududu::Testing
{
/// A POSIX access ACL as the kernel keeps it in the extended attribute
/// "system.posix_acl_access": the owner, the user 4243, the owning group, the mask and the
/// others, with these permissions (4 read, 2 write, 1 execute). The mask bounds what the named
/// user and the group get, and is what the mode shows as the group's bits.
inline std::string accessControlList(std::uint16_t owner, std::uint16_t namedUser, std::uint16_t group,
                                     std::uint16_t mask, std::uint16_t others)
{
    constexpr std::uint32_t noId = 0xffffffff;
    const struct
    {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {{0x01, owner, noId}, {0x02, namedUser, 4243}, {0x04, group, noId}, {0x10, mask, noId},
                   {0x20, others, noId}};
    std::string acl("\x02\0\0\0", 4);
    for (const auto& entry : entries)
    {
        acl.append(reinterpret_cast<const char*>(&entry.tag), 2);
        acl.append(reinterpret_cast<const char*>(&entry.permissions), 2);
        acl.append(reinterpret_cast<const char*>(&entry.id), 4);
    }
    return acl;
}
}    // namespace Revududu::Testing
