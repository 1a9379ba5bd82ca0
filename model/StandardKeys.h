#pragma once

#include "model/Key.h"
#include "model/KeyRegistry.h"

// The catalogue of standard keys: "Revududu." and a path of region and part names, from the
// general to the specific. Keys::Spine::Vertebra::LeftPedicle::Center::key holds
// "Revududu.Spine.Vertebra.LeftPedicle.Center"; the namespaces spell the path as the key does.
//
// Every unit that includes this header registers the whole catalogue with the KeyRegistry while
// the library loads, in catalogue order, before any file-scope object defined after the include.

#define RIVIZED_STANDARD_KEY(text)                                            \
    constexpr Key<sizeof(text) - 1> key{text};                                \
    [[maybe_unused]] static const bool registered = KeyRegistry::registerKey(key);

namespace Revududu::Keys
{
namespace Position { RIVIZED_STANDARD_KEY("Revududu.Position") }
namespace Prediction { RIVIZED_STANDARD_KEY("Revududu.Prediction") }
namespace Segmentation { RIVIZED_STANDARD_KEY("Revududu.Segmentation") }
namespace Crop { RIVIZED_STANDARD_KEY("Revududu.Crop") }
namespace RegistrationDescriptor { RIVIZED_STANDARD_KEY("Revududu.RegistrationDescriptor") }
namespace WeightImage { RIVIZED_STANDARD_KEY("Revududu.WeightImage") }
namespace Skeleton { RIVIZED_STANDARD_KEY("Revududu.Skeleton") }
namespace Lesion { RIVIZED_STANDARD_KEY("Revududu.Lesion") }
namespace BoundingBox { RIVIZED_STANDARD_KEY("Revududu.BoundingBox") }
namespace BoundingBox::UpperLeft { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.UpperLeft") }
namespace BoundingBox::UpperRight { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.UpperRight") }
namespace BoundingBox::LowerLeft { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.LowerLeft") }
namespace BoundingBox::LowerRight { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.LowerRight") }
namespace BoundingBox::UpperLeftFront { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.UpperLeftFront") }
namespace BoundingBox::UpperRightFront { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.UpperRightFront") }
namespace BoundingBox::LowerLeftFront { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.LowerLeftFront") }
namespace BoundingBox::LowerRightFront { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.LowerRightFront") }
namespace BoundingBox::UpperLeftBack { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.UpperLeftBack") }
namespace BoundingBox::UpperRightBack { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.UpperRightBack") }
namespace BoundingBox::LowerLeftBack { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.LowerLeftBack") }
namespace BoundingBox::LowerRightBack { RIVIZED_STANDARD_KEY("Revududu.BoundingBox.LowerRightBack") }
namespace Spine { RIVIZED_STANDARD_KEY("Revududu.Spine") }
namespace Spine::Vertebra { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra") }
namespace Spine::Vertebra::LeftPedicle { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.LeftPedicle") }
namespace Spine::Vertebra::LeftPedicle::Center { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.LeftPedicle.Center") }
namespace Spine::Vertebra::LeftPedicle::CrossSection { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.LeftPedicle.CrossSection") }
namespace Spine::Vertebra::RightPedicle { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.RightPedicle") }
namespace Spine::Vertebra::RightPedicle::Center { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.RightPedicle.Center") }
namespace Spine::Vertebra::RightPedicle::CrossSection { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.RightPedicle.CrossSection") }
namespace Spine::Vertebra::Body { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.Body") }
namespace Spine::Vertebra::Body::Center { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.Body.Center") }
namespace Spine::Vertebra::PosteriorCenter { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.PosteriorCenter") }
namespace Spine::Vertebra::NerveChannel { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.NerveChannel") }
namespace Spine::Vertebra::NerveChannel::Center { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.NerveChannel.Center") }
namespace Spine::Vertebra::LeftSuperiorArticularProcess { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.LeftSuperiorArticularProcess") }
namespace Spine::Vertebra::RightSuperiorArticularProcess { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.RightSuperiorArticularProcess") }
namespace Spine::Vertebra::LeftInferiorArticularProcess { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.LeftInferiorArticularProcess") }
namespace Spine::Vertebra::RightInferiorArticularProcess { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.RightInferiorArticularProcess") }
namespace Spine::Vertebra::LeftTransverseProcess { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.LeftTransverseProcess") }
namespace Spine::Vertebra::RightTransverseProcess { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.RightTransverseProcess") }
namespace Spine::Vertebra::SpinousProcess { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.SpinousProcess") }
namespace Spine::Vertebra::LeftSuperiorArticularFacet { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.LeftSuperiorArticularFacet") }
namespace Spine::Vertebra::RightSuperiorArticularFacet { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.RightSuperiorArticularFacet") }
namespace Spine::Vertebra::LeftInferiorArticularFacet { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.LeftInferiorArticularFacet") }
namespace Spine::Vertebra::RightInferiorArticularFacet { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.RightInferiorArticularFacet") }
namespace Spine::Vertebra::SuperiorDisc { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.SuperiorDisc") }
namespace Spine::Vertebra::InferiorDisc { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.InferiorDisc") }
namespace Spine::Vertebra::SuperiorEndPlate { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.SuperiorEndPlate") }
namespace Spine::Vertebra::InferiorEndPlate { RIVIZED_STANDARD_KEY("Revududu.Spine.Vertebra.InferiorEndPlate") }
namespace Spine::Sacrum { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum") }
namespace Spine::Sacrum::Foramen { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.Foramen") }
namespace Spine::Sacrum::LeftForamen1 { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.LeftForamen1") }
namespace Spine::Sacrum::LeftForamen2 { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.LeftForamen2") }
namespace Spine::Sacrum::LeftForamen3 { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.LeftForamen3") }
namespace Spine::Sacrum::LeftForamen4 { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.LeftForamen4") }
namespace Spine::Sacrum::RightForamen1 { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.RightForamen1") }
namespace Spine::Sacrum::RightForamen2 { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.RightForamen2") }
namespace Spine::Sacrum::RightForamen3 { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.RightForamen3") }
namespace Spine::Sacrum::RightForamen4 { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.RightForamen4") }
namespace Spine::Sacrum::EndPlate { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.EndPlate") }
namespace Spine::Sacrum::EndPlate::Center { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.EndPlate.Center") }
namespace Spine::Sacrum::EndPlate::Left { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.EndPlate.Left") }
namespace Spine::Sacrum::EndPlate::Right { RIVIZED_STANDARD_KEY("Revududu.Spine.Sacrum.EndPlate.Right") }
namespace Spine::Coccyx { RIVIZED_STANDARD_KEY("Revududu.Spine.Coccyx") }
namespace Spine::LumbarVertebrae { RIVIZED_STANDARD_KEY("Revududu.Spine.LumbarVertebrae") }
namespace Spine::ThoracicVertebrae { RIVIZED_STANDARD_KEY("Revududu.Spine.ThoracicVertebrae") }
namespace Spine::CervicalVertrebrae { RIVIZED_STANDARD_KEY("Revududu.Spine.CervicalVertrebrae") }
namespace Spine::IntervertebralDisc { RIVIZED_STANDARD_KEY("Revududu.Spine.IntervertebralDisc") }
namespace Spine::IntervertebralDisc::Center { RIVIZED_STANDARD_KEY("Revududu.Spine.IntervertebralDisc.Center") }
namespace CostalCartilage { RIVIZED_STANDARD_KEY("Revududu.CostalCartilage") }
namespace Ribs { RIVIZED_STANDARD_KEY("Revududu.Ribs") }
namespace Sternum { RIVIZED_STANDARD_KEY("Revududu.Sternum") }
namespace LeftClavicula { RIVIZED_STANDARD_KEY("Revududu.LeftClavicula") }
namespace RightClavicula { RIVIZED_STANDARD_KEY("Revududu.RightClavicula") }
namespace Ribs::LeftRib1 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib1") }
namespace Ribs::LeftRib2 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib2") }
namespace Ribs::LeftRib3 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib3") }
namespace Ribs::LeftRib4 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib4") }
namespace Ribs::LeftRib5 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib5") }
namespace Ribs::LeftRib6 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib6") }
namespace Ribs::LeftRib7 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib7") }
namespace Ribs::LeftRib8 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib8") }
namespace Ribs::LeftRib9 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib9") }
namespace Ribs::LeftRib10 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib10") }
namespace Ribs::LeftRib11 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib11") }
namespace Ribs::LeftRib12 { RIVIZED_STANDARD_KEY("Revududu.Ribs.LeftRib12") }
namespace Ribs::RightRib1 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib1") }
namespace Ribs::RightRib2 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib2") }
namespace Ribs::RightRib3 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib3") }
namespace Ribs::RightRib4 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib4") }
namespace Ribs::RightRib5 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib5") }
namespace Ribs::RightRib6 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib6") }
namespace Ribs::RightRib7 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib7") }
namespace Ribs::RightRib8 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib8") }
namespace Ribs::RightRib9 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib9") }
namespace Ribs::RightRib10 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib10") }
namespace Ribs::RightRib11 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib11") }
namespace Ribs::RightRib12 { RIVIZED_STANDARD_KEY("Revududu.Ribs.RightRib12") }
namespace Pelvis { RIVIZED_STANDARD_KEY("Revududu.Pelvis") }
namespace Pelvis::LeftHip { RIVIZED_STANDARD_KEY("Revududu.Pelvis.LeftHip") }
namespace Pelvis::RightHip { RIVIZED_STANDARD_KEY("Revududu.Pelvis.RightHip") }
namespace Ilium { RIVIZED_STANDARD_KEY("Revududu.Ilium") }
namespace LeftLeg { RIVIZED_STANDARD_KEY("Revududu.LeftLeg") }
namespace RightLeg { RIVIZED_STANDARD_KEY("Revududu.RightLeg") }
namespace LeftLeg::Femur { RIVIZED_STANDARD_KEY("Revududu.LeftLeg.Femur") }
namespace LeftLeg::Femur::Head { RIVIZED_STANDARD_KEY("Revududu.LeftLeg.Femur.Head") }
namespace LeftLeg::Femur::Head::Center { RIVIZED_STANDARD_KEY("Revududu.LeftLeg.Femur.Head.Center") }
namespace RightLeg::Femur { RIVIZED_STANDARD_KEY("Revududu.RightLeg.Femur") }
namespace RightLeg::Femur::Head { RIVIZED_STANDARD_KEY("Revududu.RightLeg.Femur.Head") }
namespace RightLeg::Femur::Head::Center { RIVIZED_STANDARD_KEY("Revududu.RightLeg.Femur.Head.Center") }
namespace Liver { RIVIZED_STANDARD_KEY("Revududu.Liver") }
namespace Gallbladder { RIVIZED_STANDARD_KEY("Revududu.Gallbladder") }
namespace Bowel { RIVIZED_STANDARD_KEY("Revududu.Bowel") }
namespace Stomach { RIVIZED_STANDARD_KEY("Revududu.Stomach") }
namespace LeftKidney { RIVIZED_STANDARD_KEY("Revududu.LeftKidney") }
namespace RightKidney { RIVIZED_STANDARD_KEY("Revududu.RightKidney") }
namespace Prostate { RIVIZED_STANDARD_KEY("Revududu.Prostate") }
namespace Spleen { RIVIZED_STANDARD_KEY("Revududu.Spleen") }
namespace Heart { RIVIZED_STANDARD_KEY("Revududu.Heart") }
namespace Heart::LeftVentricle { RIVIZED_STANDARD_KEY("Revududu.Heart.LeftVentricle") }
namespace Heart::LeftVentricle::Cavity { RIVIZED_STANDARD_KEY("Revududu.Heart.LeftVentricle.Cavity") }
namespace Heart::LeftVentricle::Myocardium { RIVIZED_STANDARD_KEY("Revududu.Heart.LeftVentricle.Myocardium") }
namespace Heart::RightVentricle { RIVIZED_STANDARD_KEY("Revududu.Heart.RightVentricle") }
namespace Heart::RightVentricle::Cavity { RIVIZED_STANDARD_KEY("Revududu.Heart.RightVentricle.Cavity") }
namespace Heart::RightVentricle::Myocardium { RIVIZED_STANDARD_KEY("Revududu.Heart.RightVentricle.Myocardium") }
namespace Heart::LeftAtrium { RIVIZED_STANDARD_KEY("Revududu.Heart.LeftAtrium") }
namespace Heart::LeftAtrium::Cavity { RIVIZED_STANDARD_KEY("Revududu.Heart.LeftAtrium.Cavity") }
namespace Heart::LeftAtrium::Myocardium { RIVIZED_STANDARD_KEY("Revududu.Heart.LeftAtrium.Myocardium") }
namespace Heart::RightAtrium { RIVIZED_STANDARD_KEY("Revududu.Heart.RightAtrium") }
namespace Heart::RightAtrium::Cavity { RIVIZED_STANDARD_KEY("Revududu.Heart.RightAtrium.Cavity") }
namespace Heart::RightAtrium::Myocardium { RIVIZED_STANDARD_KEY("Revududu.Heart.RightAtrium.Myocardium") }
namespace Heart::MitralValve { RIVIZED_STANDARD_KEY("Revududu.Heart.MitralValve") }
namespace Heart::MitralValve::Center { RIVIZED_STANDARD_KEY("Revududu.Heart.MitralValve.Center") }
namespace Heart::TricuspidValve { RIVIZED_STANDARD_KEY("Revududu.Heart.TricuspidValve") }
namespace Heart::TricuspidValve::Center { RIVIZED_STANDARD_KEY("Revududu.Heart.TricuspidValve.Center") }
namespace Heart::AorticValve { RIVIZED_STANDARD_KEY("Revududu.Heart.AorticValve") }
namespace Heart::AorticValve::Center { RIVIZED_STANDARD_KEY("Revududu.Heart.AorticValve.Center") }
namespace Heart::PulmonaryValve { RIVIZED_STANDARD_KEY("Revududu.Heart.PulmonaryValve") }
namespace Heart::PulmonaryValve::Center { RIVIZED_STANDARD_KEY("Revududu.Heart.PulmonaryValve.Center") }
namespace Aorta { RIVIZED_STANDARD_KEY("Revududu.Aorta") }
namespace Aorta::Lumen { RIVIZED_STANDARD_KEY("Revududu.Aorta.Lumen") }
namespace PulmonaryArtery { RIVIZED_STANDARD_KEY("Revududu.PulmonaryArtery") }
namespace PulmonaryArtery::Lumen { RIVIZED_STANDARD_KEY("Revududu.PulmonaryArtery.Lumen") }
namespace SuperiorVenaCava { RIVIZED_STANDARD_KEY("Revududu.SuperiorVenaCava") }
namespace SuperiorVenaCava::Lumen { RIVIZED_STANDARD_KEY("Revududu.SuperiorVenaCava.Lumen") }
namespace InferiorVenaCava { RIVIZED_STANDARD_KEY("Revududu.InferiorVenaCava") }
namespace InferiorVenaCava::Lumen { RIVIZED_STANDARD_KEY("Revududu.InferiorVenaCava.Lumen") }
namespace Lungs { RIVIZED_STANDARD_KEY("Revududu.Lungs") }
namespace Lungs::LeftLung { RIVIZED_STANDARD_KEY("Revududu.Lungs.LeftLung") }
namespace Lungs::LeftLung::SuperiorLobe { RIVIZED_STANDARD_KEY("Revududu.Lungs.LeftLung.SuperiorLobe") }
namespace Lungs::LeftLung::InferiorLobe { RIVIZED_STANDARD_KEY("Revududu.Lungs.LeftLung.InferiorLobe") }
namespace Lungs::RightLung { RIVIZED_STANDARD_KEY("Revududu.Lungs.RightLung") }
namespace Lungs::RightLung::SuperiorLobe { RIVIZED_STANDARD_KEY("Revududu.Lungs.RightLung.SuperiorLobe") }
namespace Lungs::RightLung::InferiorLobe { RIVIZED_STANDARD_KEY("Revududu.Lungs.RightLung.InferiorLobe") }
namespace Lungs::RightLung::MiddleLobe { RIVIZED_STANDARD_KEY("Revududu.Lungs.RightLung.MiddleLobe") }
}    // namespace Revududu::Keys

#undef RIVIZED_STANDARD_KEY
