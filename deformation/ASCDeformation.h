#pragma once

#include "model/AnatomicalStructureDeformation.h"
#include "transforms/ScaledIso3.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;

/// The deformation of a whole anatomical structure collection, in world coordinates (mm): one
/// similarity for the collection as a whole plus, per structure identifier, the deformation of
/// that structure. A point p of a structure whose identifier has an entry D is carried to
/// linearPart(D(p)); a point of a structure without an entry to linearPart(p).
///
/// Built from two collections (target, source), it carries the source's structures onto the
/// target's. A plain value that holds no reference to any collection; it is moved, and clone()
/// makes an independent deep copy.
class ASCDeformation
{
public:
    /// One structure of a first collection paired with one of a second.
    struct ASCorrespondence
    {
        std::int32_t firstIndex;
        /// -1 when the second collection holds no structure of that identifier.
        std::int32_t secondIndex;
        /// The second collection holds exactly one structure of that identifier, or none.
        bool unique;
    };

    using StructureDeformations = std::map<std::string, AnatomicalStructureDeformation>;

    /// The given linear part (its centre included) and no structure deformation.
    explicit ASCDeformation(const ScaledIso3& linearPart);
    /// The deformation that carries the structures of `source` onto those of `target`, paired
    /// by identifier: one structure deformation per uniquely paired structure that yields one
    /// (AnatomicalStructureDeformation::create, scale 1 when `rigid`), stored under the source
    /// structure's identifier (the last pair wins). With `onlyContributing`, source structures
    /// whose "_contributesToRegistration" attribute reads false are left out. Pairs of a
    /// repeated identifier are skipped; the first such pair in the process logs the warning
    /// "Skipping registration with multiple correspondences". Finally the common linear part
    /// is factored out, with the source as reference collection.
    ASCDeformation(const AnatomicalStructureCollection& target, const AnatomicalStructureCollection& source,
                   bool rigid, bool onlyContributing);

    ASCDeformation(ASCDeformation&&) noexcept = default;
    ASCDeformation& operator=(ASCDeformation&&) noexcept = default;
    ASCDeformation(const ASCDeformation&) = delete;
    ASCDeformation& operator=(const ASCDeformation&) = delete;
    ~ASCDeformation() = default;

    /// Pairs the structures of `first` with those of `second` by identifier, visiting `first`
    /// in index order:
    /// - an identifier that `second` holds exactly once pairs every structure of `first` that
    ///   bears it with that one structure (unique);
    /// - an identifier that both hold equally often, more than once, pairs the k-th of `first`
    ///   with the k-th of `second` (not unique), all pairs at its first occurrence in `first`;
    /// - an identifier that `second` lacks gives, with `includeMissing`, one pair per structure
    ///   of `first` with second index -1 (unique);
    /// - any other identifier gives no pair.
    static std::vector<ASCorrespondence> getCorrespondingStructures(const AnatomicalStructureCollection& first,
                                                                    const AnatomicalStructureCollection& second,
                                                                    bool includeMissing);

    /// Moves the similarity C common to all structure deformations into the linear part. Each
    /// entry first factors out its own common part. C is then the similarity fitted from
    /// reference points onto where the entries' global parts carry them, when there are at
    /// least 3 such points, else the average of the entries' global parts; with `rigid` its
    /// scale is 1. The reference points of an entry come from the structure of `reference`
    /// with its identifier (none without one): the structure's keypoints, else the centre of
    /// the entry's global part, else the centres of its pointwise parts. Every global part
    /// becomes C⁻¹ · G, and entries then linear and within 1e-4 of the identity (Frobenius
    /// norm of the matrices' difference) are removed. linearPart becomes linearPart · C with
    /// `compose`, so that every structure keeps its overall motion, else C. An empty map
    /// changes nothing.
    void factorOutCommonLinearPart(bool compose, bool rigid, const AnatomicalStructureCollection* reference);
    /// The identity without a centre as linear part; the structure deformations stay.
    void setLinearPartIdentity();
    /// Cleans every entry (AnatomicalStructureDeformation::clean), then removes the linear ones
    /// whose matrix M satisfies |M − I|² ≤ tolerance² · min(|M|², 4) (Frobenius norms). The
    /// linear part stays.
    void clean(double tolerance);
    /// Takes over the structure deformations of `other`, each re-expressed so that, under this
    /// linear part, it carries its structure as `other` did; they replace entries of the same
    /// identifier. The linear part stays.
    void merge(ASCDeformation other);
    /// Moves the scale of the linear part into the structure deformations, each keeping its
    /// overall transform. With a collection and an empty map, every structure of the collection
    /// first gets an identity entry; otherwise structures without an entry lose the scale.
    void moveScaleToChildren(const AnatomicalStructureCollection* collection);
    /// True when every entry is linear and its matrix lies within `tolerance` of the identity
    /// (Frobenius norm, strictly; a NaN norm fails). True for an empty map.
    bool isEqualToLinearPart(double tolerance) const;
    /// A deep copy; no dense part is shared with this deformation.
    ASCDeformation clone() const;

    ScaledIso3 linearPart;
    StructureDeformations structureDeformations;
};
}    // namespace Revududu
