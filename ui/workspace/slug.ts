export const SLUG_PATTERN = /^[a-z0-9-]+$/

/** The slug a workspace name suggests: lower case, each run of other characters one hyphen, none at the ends. */
export function suggestSlug(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
}
