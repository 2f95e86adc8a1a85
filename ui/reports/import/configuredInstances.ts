// The integration instances the user has set up and enabled, by id: links of an imported file that name
// another instance are still saved, but no hours are pushed for them. This build offers no way to set up
// an instance yet, so none is configured.
export async function configuredInstanceIds(): Promise<ReadonlySet<string>> {
  return new Set()
}
