// SPDX-License-Identifier: MIT
// The pages' style sheets: stylelint's standard rules, but for the forms
// these sheets keep on purpose. Their bytes are the pages' bytes, which stay
// the same from release to release, so a rule about spelling alone is
// turned off rather than the sheets rewritten; the others name the readers
// they keep.
export default {
  extends: ["stylelint-config-standard"],
  rules: {
    // Spelling only.
    "color-hex-length": null,
    "color-function-notation": null,
    "color-function-alias-notation": null,
    "alpha-value-notation": null,
    "selector-attribute-quotes": null,
    "declaration-block-single-line-max-declarations": null,
    "rule-empty-line-before": null,
    "at-rule-empty-line-before": null,
    "comment-empty-line-before": null,
    // The text kept for screen readers alone is clipped with clip as well,
    // which the WebKit of older iPhones needs.
    "property-no-deprecated": [true, { ignoreProperties: ["clip"] }],
    // max-width, not a range: ranges in media queries need Safari 16.4.
    "media-feature-range-notation": "prefix",
  },
};
