// The integration instances the user has set up and enabled, by id: links of an imported file that name
// another instance are still saved, but no hours are pushed for them.
import { integrationsApi } from '../../core/api/integrations'

export async function configuredInstanceIds(): Promise<ReadonlySet<string>> {
  const kinds = await integrationsApi.list()
  return new Set(kinds.flatMap((k) => k.instances.filter((i) => i.enabled).map((i) => i.instanceId)))
}
